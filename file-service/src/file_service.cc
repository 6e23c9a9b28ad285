// The "Filesystem" service. Each handler reads its own options, lets the call
// frame resolve its path, runs one operation and answers through the frame:
//   options -> CallFrame (back end, resolution) -> content/item operation ->
//   CallFrame::answer (result, or the failure as a file-service error).
#include "cabinet/files/file_service.h"

#include "call_frame.h"
#include "content_operations.h"
#include "encodings.h"
#include "item_operations.h"
#include "locations.h"
#include "storage_backend.h"

namespace cabinet::files {

using bridge::CallPtr;
using bridge::ReturnKind;

// Each add() call ties a bridge method name to the member function that serves it and to the way
// its answers travel. The container path is only stored here; the back end is built from it later,
// by load() or on first use.
FileService::FileService(std::filesystem::path container, std::shared_ptr<DownloadEngine> downloads)
    : Service(kBridgeName, kNativeId),
      container_(std::move(container)),
      downloader_(std::move(downloads)) {
  add("readFile", ReturnKind::Promise, &FileService::readFile);
  // The one method registered as a callback, since a single call is answered many times: once for
  // each chunk and once more at the end.
  add("readFileInChunks", ReturnKind::Callback, &FileService::readFileInChunks);
  add("writeFile", ReturnKind::Promise, &FileService::writeFile);
  add("appendFile", ReturnKind::Promise, &FileService::appendFile);
  add("deleteFile", ReturnKind::Promise, &FileService::deleteFile);
  add("mkdir", ReturnKind::Promise, &FileService::mkdir);
  add("rmdir", ReturnKind::Promise, &FileService::rmdir);
  add("readdir", ReturnKind::Promise, &FileService::readdir);
  add("getUri", ReturnKind::Promise, &FileService::getUri);
  add("stat", ReturnKind::Promise, &FileService::stat);
  add("rename", ReturnKind::Promise, &FileService::rename);
  add("copy", ReturnKind::Promise, &FileService::copy);
  // Both permission names lead to the same handler, so checking and requesting give the same
  // answer.
  add("checkPermissions", ReturnKind::Promise, &FileService::grantPermissions);
  add("requestPermissions", ReturnKind::Promise, &FileService::grantPermissions);
  add("downloadFile", ReturnKind::Promise, &FileService::downloadFile);
}

FileService::~FileService() = default;

// Turns a member-function pointer into the callable the bridge stores. The outer lambda holds a
// plain `this`, so it must not run after the service is gone. The inner one captures `call` and
// `handler` by reference and is valid only until the outer one returns.
void FileService::add(std::string name, ReturnKind kind, Handler handler) {
  addMethod(std::move(name), kind, [this, handler](const CallPtr& call) {
    runHandler(call, [&] { (this->*handler)(call); });
  });
}

// With an empty container path nothing is stored and the back end stays unset. Otherwise each run
// puts a new back end in place of the former, which lives on for whoever still holds its
// shared_ptr.
void FileService::load() {
  if (container_.empty()) return;
  backend_.store(std::make_shared<const StorageBackend>(container_));
}

// Builds the back end on first use if load() has not run yet. The second read is needed because
// load() may store nothing, so the result is null when the container path is empty.
std::shared_ptr<const StorageBackend> FileService::storageBackend() {
  if (auto backend = backend_.load()) return backend;
  load();
  return backend_.load();
}

void FileService::readFile(const CallPtr& call) {
  const Encoding encoding = readEncoding(*call);
  const ReadRange range = readRange(*call);
  CallFrame frame(call, *this);
  // An empty target ends the handler with no answer from here; reporting a failed resolution is
  // left to the frame. The other path handlers follow the same pattern.
  if (auto target = frame.resolvePath()) {
    frame.answer(readFileContent(*target, encoding, range), *target);
  }
}

void FileService::readFileInChunks(const CallPtr& call) {
  const Encoding encoding = readEncoding(*call);
  const auto chunkSize = call->getInt("chunkSize");
  CallFrame frame(call, *this);
  // The frame has to exist before this check because the rejection goes out through it. A missing
  // chunk size stops the call before any path is resolved.
  if (!chunkSize) return frame.rejectInvalidInput();
  const ReadRange range = readRange(*call);
  if (auto target = frame.resolvePath()) {
    // Holds the frame by reference, so it must not be kept beyond this handler.
    auto sendChunk = [&frame](bridge::Json chunk) { frame.answerPart(std::move(chunk)); };
    // readFileChunks is an argument, so it finishes before answer() is entered: the chunks sent
    // through sendChunk come ahead of the closing answer.
    frame.answer(
        readFileChunks(*target, encoding, chunkSizeUsed(*chunkSize, encoding), range, sendChunk),
        *target);
  }
}

void FileService::writeFile(const CallPtr& call) {
  auto data = readDataToWrite(*call);
  CallFrame frame(call, *this);
  // Without usable data the call is rejected before the path is resolved, so no file is created or
  // emptied.
  if (!data) return frame.rejectInvalidInput();
  const bool recursive = call->getBool("recursive", false);
  if (auto target = frame.resolvePath()) {
    frame.answer(writeFileContent(*target, *data, recursive), *target);
  }
}

void FileService::appendFile(const CallPtr& call) {
  auto data = readDataToWrite(*call);
  CallFrame frame(call, *this);
  // Same order as in writeFile: bad data is refused before the target is looked at.
  if (!data) return frame.rejectInvalidInput();
  const bool recursive = call->getBool("recursive", false);
  if (auto target = frame.resolvePath()) {
    frame.answer(appendFileContent(*target, *data, recursive), *target);
  }
}

void FileService::deleteFile(const CallPtr& call) {
  CallFrame frame(call, *this);
  if (auto target = frame.resolvePath()) frame.answer(deleteItem(*target), *target);
}

void FileService::mkdir(const CallPtr& call) {
  const bool recursive = call->getBool("recursive", false);
  CallFrame frame(call, *this);
  if (auto target = frame.resolvePath()) frame.answer(makeDirectory(*target, recursive), *target);
}

void FileService::rmdir(const CallPtr& call) {
  const bool recursive = call->getBool("recursive", false);
  CallFrame frame(call, *this);
  if (auto target = frame.resolvePath()) frame.answer(removeDirectory(*target, recursive), *target);
}

void FileService::readdir(const CallPtr& call) {
  CallFrame frame(call, *this);
  if (auto target = frame.resolvePath()) frame.answer(listDirectory(*target), *target);
}

void FileService::getUri(const CallPtr& call) {
  CallFrame frame(call, *this);
  if (auto target = frame.resolvePath()) {
    bridge::Json result = bridge::Json::object();
    // Answers the resolved URL text itself. Nothing here checks that an item exists there, so a
    // path still to be created can get its URL too.
    result["uri"] = target->text;
    frame.answer(std::move(result), *target);
  }
}

void FileService::stat(const CallPtr& call) {
  CallFrame frame(call, *this);
  if (auto target = frame.resolvePath()) frame.answer(statItem(*target), *target);
}

void FileService::rename(const CallPtr& call) {
  CallFrame frame(call, *this);
  if (auto paths = frame.resolveSourceAndDestination()) {
    // The answer is tied to the source path, even when the failure concerns the destination.
    frame.answer(moveItem(paths->first, paths->second), paths->first);
  }
}

void FileService::copy(const CallPtr& call) {
  CallFrame frame(call, *this);
  if (auto paths = frame.resolveSourceAndDestination()) {
    frame.answer(copyItem(paths->first, paths->second), paths->first);
  }
}

// Needs neither path nor back end, so it answers the call directly without a CallFrame.
void FileService::grantPermissions(const CallPtr& call) {
  call->setKeepAlive(false);
  call->resolve(bridge::Json{{"publicStorage", "granted"}});
}

// Goes round the CallFrame: the call itself is handed to the downloader together with the folders
// it may need, a progress sink and the cookie store.
void FileService::downloadFile(const CallPtr& call) {
  const ContainerFolders folders(container_);
  // Kept in a local so that the null test and the use below see the same host; without a host the
  // cookie store is null.
  const auto host = this->host();
  // A weak reference keeps a running download from prolonging the service's life.
  std::weak_ptr<const Service> self = weak_from_this();
  downloader_.download(call, DownloadContext{
                                 folders.documents(),
                                 folders.caches(),
                                 folders.library(),
                                 folders.temporary(),
                                 [self](bridge::Json payload) {
                                   // Progress that arrives after the service has been destroyed is
                                   // dropped.
                                   if (auto service = self.lock())
                                     service->emit("progress", std::move(payload));
                                 },
                                 host ? host->instanceConfiguration().cookieStore : nullptr,
                             });
}

}  // namespace cabinet::files
