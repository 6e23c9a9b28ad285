// Path resolution with a storage location, and with none (a URL or absolute
// path, raw or put after the container's path or URL), against a real folder
// tree holding symbolic links that point inside, outside, nowhere and at
// themselves (built once per run in a temporary folder). Property: a call
// either resolves to an item that the kernel, walking the path as an operation
// would (following links, dangling ones too, and creating what is missing),
// finds inside the location's folder (with no location: inside Documents/,
// Library/ or tmp/, never elsewhere in the container); or it fails with the
// invalid-path error.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/bridge/answer.h"
#include "cabinet/bridge/call.h"
#include "cabinet/bridge/json.h"
#include "cabinet/files/file_service.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace cabinet::bridge;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}

struct Recorder : AnswerSink {
  std::vector<Answer> answers;
  void deliver(std::uint64_t, Answer answer) override { answers.push_back(std::move(answer)); }
};

// What goes in front of the fuzzed text.
enum class Prefix { None, ContainerPath, ContainerUrl };

struct Location {
  const char* name;    // the "directory" option; nullptr: absent
  const char* folder;  // inside the container; nullptr: no location
  Prefix prefix = Prefix::None;
};
constexpr Location kLocations[] = {
    {"DOCUMENTS", "Documents"},
    {"DATA", "Documents"},
    {"EXTERNAL_CACHE", "Documents"},
    {"CACHE", "Library/Caches"},
    {"LIBRARY", "Library"},
    {"LIBRARY_NO_CLOUD", "Library/NoCloud"},
    {"TEMPORARY", "tmp"},
    {"Documents", "Documents"},
    {"FOO", "Documents"},
    {nullptr, nullptr},
    {"", nullptr},
    {nullptr, nullptr, Prefix::ContainerPath},
    {"", nullptr, Prefix::ContainerPath},
    {nullptr, nullptr, Prefix::ContainerUrl},
};
// Where a call with no location may lead.
constexpr const char* kReachableFolders[] = {"Documents", "Library", "tmp"};

int fromHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a URL with a scheme (after any authority, before any query or
// fragment), percent-escapes decoded.
std::optional<std::string> decodedUrlPath(const std::string& uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::size_t start = colon + 1;
  if (uri.compare(start, 2, "//") == 0) start = std::min(uri.find('/', start + 2), uri.size());
  const std::size_t end = std::min(uri.find_first_of("?#", start), uri.size());
  std::string out;
  for (std::size_t i = start; i < end; ++i) {
    const int high = i + 2 < end && uri[i] == '%' ? fromHex(uri[i + 1]) : -1;
    const int low = high >= 0 ? fromHex(uri[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(uri[i]);
    }
  }
  return out;
}

// Where the kernel ends up when an operation walks `path`, creating missing
// folders as a recursive write would. Nothing when the walk loops (ELOOP: the
// operation fails without touching anything).
std::optional<std::string> kernelWalk(const std::string& path) {
  std::vector<std::string> pending;  // a stack: the next component is last
  auto push = [&pending](const std::string& text) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= text.size()) {
      const std::size_t slash = std::min(text.find('/', i), text.size());
      if (slash > i) parts.push_back(text.substr(i, slash - i));
      i = slash + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  push(path);
  std::string current = "/";
  int links = 0;
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      current = fs::path(current).parent_path().string();
      continue;
    }
    const std::string next = (current == "/" ? "" : current) + "/" + name;
    struct stat st;
    if (::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (++links > 40) return std::nullopt;
      char target[PATH_MAX];
      const ssize_t length = ::readlink(next.c_str(), target, sizeof target - 1);
      if (length <= 0) return std::nullopt;
      const std::string text(target, static_cast<std::size_t>(length));
      if (text.front() == '/') current = "/";
      push(text);
      continue;
    }
    current = next;
  }
  return current;
}

bool isInside(const std::string& item, const std::string& folder) {
  return item == folder || item.compare(0, folder.size() + 1, folder + "/") == 0;
}

struct Tree {
  fs::path base;
  fs::path container;
  std::unique_ptr<cabinet::files::FileService> service;

  Tree() {
    base = cabinet::fuzz::makeScratchFolder("paths");
    container = base / "container";
    const fs::path docs = container / "Documents";
    for (const fs::path& dir : {docs / "sub" / "deeper", container / "Library" / "Caches",
                                container / "tmp", base / "outside"})
      fs::create_directories(dir);
    fs::create_directories(container / "WebKit");
    std::ofstream(docs / "file.txt") << "x";
    std::ofstream(container / "WebKit" / "cookies.sqlite") << "c";
    std::ofstream(container / "stray.txt") << "s";
    std::ofstream(base / "outside" / "secret.txt") << "s";
    const std::pair<const char*, fs::path> links[] = {
        {"Documents/in", "sub"},
        {"Documents/sub/back", "../../Library"},
        {"Documents/out", base / "outside"},
        {"Documents/up", ".."},
        {"Documents/dangling-out", "../../outside/new.txt"},
        {"Documents/dangling-in", "sub/new.txt"},
        {"Documents/loop", "loop"},
        {"Documents/chain1", "chain2"},
        {"Documents/chain2", "sub/back"},
        {"Documents/root", "/"},
        {"Library/Caches/docs", "../../Documents"},
        {"Library/Caches/jar", "../../WebKit/cookies.sqlite"},
        {"Documents/webkit", "../WebKit"},
        {"tmp/self", "."},
        {"tmp/container", ".."},
    };
    for (const auto& [at, target] : links) fs::create_symlink(target, container / at);
    // The oracle itself, on walks whose end is known.
    const std::pair<fs::path, std::optional<std::string>> known[] = {
        {docs / "sub/back/x", (container / "Library/x").string()},
        {docs / "in/../file.txt", (docs / "file.txt").string()},
        {docs / "dangling-out", (base / "outside/new.txt").string()},
        {docs / "chain1/../y", container.string() + "/y"},
        {docs / "new/../../z", container.string() + "/z"},
        {docs / "loop", std::nullopt},
    };
    for (const auto& [walked, end] : known)
      if (kernelWalk(walked.string()) != end) fail("the oracle is wrong on " + walked.string());
    service = std::make_unique<cabinet::files::FileService>(
        container, std::make_shared<cabinet::files::DownloadEngine>());
    service->load();
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
};

Tree& tree() {
  static Tree instance;
  return instance;
}

std::string prefixText(Prefix prefix, const fs::path& container) {
  switch (prefix) {
    case Prefix::None:
      return "";
    case Prefix::ContainerPath:
      return container.string();
    case Prefix::ContainerUrl:
      return "file://" + container.string();
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Tree& t = tree();
  const Location& location = kLocations[data[0] % std::size(kLocations)];
  const std::string pathText = prefixText(location.prefix, t.container) +
                               std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  Json options;
  try {
    options = Json{{"path", pathText}};
    if (location.name) options["directory"] = location.name;
    (void)options.dump();  // the page's JSON cannot carry invalid UTF-8
  } catch (const Json::exception&) {
    return -1;
  }

  auto sink = std::make_shared<Recorder>();
  {
    auto call = std::make_shared<Call>(1, "Filesystem", "getUri", options, sink);
    t.service->findMethod("getUri")->handler(call);
  }
  if (sink->answers.size() != 1) fail("expected exactly one answer");
  const Answer& answer = sink->answers.front();
  if (const BridgeError* error = answer.error()) {
    if (error->code != "OS-PLUG-FILE-0006")
      fail("a refusal that is not the invalid-path error: " + error->message);
    if (error->message.rfind("Invalid ", 0) != 0) fail("invalid-path message malformed");
    return 0;
  }
  const Json* result = answer.result();
  if (result == nullptr || !(*result)["uri"].is_string()) fail("no uri in the result");
  const std::string uri = (*result)["uri"].get<std::string>();
  if (location.folder && uri.rfind("file:///", 0) != 0) fail("not a file URL: " + uri);
  const auto decoded = decodedUrlPath(uri);
  if (!decoded) fail("no URL: " + uri);
  if (decoded->empty() || decoded->front() != '/') fail(uri + " names a relative path");
  if (decoded->find('\0') != std::string::npos) fail(uri + " holds a NUL");
  const auto reached = kernelWalk(*decoded);
  if (!reached) return 0;
  const std::string where = location.name ? location.name : "no directory";
  if (location.folder) {
    const std::string folder = kernelWalk((t.container / location.folder).string()).value();
    if (!isInside(*reached, folder))
      fail("'" + pathText + "' in " + where + " resolved to " + uri + ", which reaches " +
           *reached + " outside " + folder);
    return 0;
  }
  for (const char* folder : kReachableFolders) {
    if (isInside(*reached, kernelWalk((t.container / folder).string()).value())) return 0;
  }
  fail("'" + pathText + "' with " + where + " resolved to " + uri + ", which reaches " + *reached +
       " outside the app's folders");
}
