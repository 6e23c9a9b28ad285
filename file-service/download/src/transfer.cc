/*
 * Carries one download from temporary file to finished target and answers its bridge call.
 * prepare() opens the file and sets up the curl handle; if it returns false, the call has been
 * answered already. Otherwise whoever performs the handle passes the result to complete().
 * Meanwhile the callbacks write the body, collect cookies and watch for cancelling and idleness,
 * and leave the reason for a stop in members that completeStep() reads. The body reaches the
 * target by a rename, so a failure before that leaves an existing file there untouched.
 */
#include "transfer.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "cabinet/base/fd_io.h"
#include "cabinet/base/text.h"
#include "cabinet/bridge/log.h"
#include "file_uri.h"

namespace cabinet::files::detail {
namespace fs = std::filesystem;
namespace {

// A large receive buffer: far fewer write calls per megabyte on fast links.
constexpr long kReceiveBufferBytes = 512 * 1024;
constexpr long kMaximumRedirects = 20;
constexpr double kProgressInterval = 0.1;
constexpr std::string_view kSetCookie = "set-cookie:";

double secondsSince1970() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

bridge::UnderlyingError posixError(int code) {
  return bridge::UnderlyingError{"posix", code, std::strerror(code)};
}

}  // namespace

// platformRequest_ is made from the member, as the parameter has been moved from by then; that
// needs download_ to be declared before it in the class.
Transfer::Transfer(FormedDownload download, bridge::CallPtr call, DownloadContext context)
    : download_(std::move(download)),
      call_(std::move(call)),
      context_(std::move(context)),
      platformRequest_(download_.request.platformRequest()) {}

// The handle must already be out of any multi handle here, because curl_easy_cleanup frees it.
Transfer::~Transfer() {
  discardTemporaryFile();
  if (easy_) curl_easy_cleanup(easy_);
}

bool Transfer::prepare() {
  if (context_.temporaryDir.empty()) {
    failTransfer(posixError(ENOENT), 0);
    return false;
  }
  std::error_code ignored;
  fs::create_directories(context_.temporaryDir, ignored);
  // An unnamed file vanishes by itself if the process dies mid-transfer; it
  // is given a name only once the body is complete (see nameTemporaryFile).
  // A fact about the process's system, probed once.
  static const bool canNameLater = ::access("/proc/self/fd", X_OK) == 0;
  if (canNameLater)
    fd_ = ::open(context_.temporaryDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Also reached when the file system does not support O_TMPFILE. The named file used instead
  // stays on disk if the process dies.
  if (fd_ < 0) {
    std::string pattern = (context_.temporaryDir / "download-XXXXXX").string();
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
      failTransfer(posixError(errno), 0);
      return false;
    }
    temporaryFile_ = pattern;
  }
  easy_ = curl_easy_init();
  if (!easy_) {
    failTransfer(bridge::UnderlyingError{"curl", CURLE_OUT_OF_MEMORY,
                                         curl_easy_strerror(CURLE_OUT_OF_MEMORY)},
                 0);
    return false;
  }
  // libcurl keeps this pointer and the error buffer for as long as it uses the handle, so the
  // object must stay at its address.
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaximumRedirects);
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(easy_, CURLOPT_USERAGENT, "Cabinet");
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::onTick);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  // onTick runs only with NOPROGRESS off; otherwise neither cancelling nor the idle timeout would
  // stop a transfer.
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  platformRequest_.applyTo(easy_);
  lastActivity_ = std::chrono::steady_clock::now();
  return true;
}

std::size_t Transfer::onBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  std::size_t bytes = size * count;
  if (!transfer->writeBody(data, bytes)) return CURL_WRITEFUNC_ERROR;
  if (transfer->download_.progress) transfer->reportProgress();
  return bytes;
}

// Keeps the errno of a failed write for completeStep(). written_ also counts the bytes that a
// failed write did put down.
bool Transfer::writeBody(const char* data, std::size_t size) {
  const base::FdTransfer put = base::writeAll(fd_, std::string_view(data, size));
  written_ += static_cast<curl_off_t>(put.bytes);
  if (!put.ok()) writeErrno_ = put.error;
  return put.ok();
}

// Throttles the events: after one at 0.00 s, a write at 0.04 s is held back and one at 0.12 s is
// sent. An unknown length is reported as 0.
void Transfer::reportProgress() {
  double now = secondsSince1970();
  curl_off_t expected = -1;
  curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
  if (expected < 1) expected = 0;
  // Throttled whether or not the length is stated: a chunked body would
  // otherwise send one event per write, thousands a second.
  if (now - lastProgressEvent_ < kProgressInterval) {
    heldBackWithoutLength_ = expected == 0;
    return;
  }
  sendProgress(expected);
  lastProgressEvent_ = now;
}

void Transfer::sendProgress(curl_off_t expected) {
  heldBackWithoutLength_ = false;
  if (!context_.emitProgress) return;
  try {
    context_.emitProgress(bridge::Json{{"url", download_.url},
                                       {"bytes", static_cast<std::int64_t>(written_)},
                                       {"contentLength", static_cast<std::int64_t>(expected)}});
  } catch (...) {
    // A failed event must not end the transfer.
  }
}

// Gets one whole header line per call. An exception must not pass through libcurl's C frames, so
// it becomes a return of 0, which differs from the byte count and aborts the transfer.
std::size_t Transfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  try {
    // Each response of a redirect chain starts with its status line; only the
    // last one's cookies are handed on.
    if (line.starts_with("HTTP/")) {
      transfer->setCookieHeaders_.clear();
    } else if (line.size() > kSetCookie.size() &&
               strncasecmp(line.data(), kSetCookie.data(), kSetCookie.size()) == 0) {
      std::string_view value = base::trim(line.substr(kSetCookie.size()), " \t\r\n");
      if (!value.empty()) transfer->setCookieHeaders_.emplace_back(value);
    }
  } catch (...) {
    return 0;
  }
  return bytes;
}

// The limit is on idleness, not total time: with 600, a transfer may run for hours while bytes
// move, and is stopped after 600 seconds without any. Zero or less switches the limit off. A
// nonzero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK.
int Transfer::onTick(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* transfer = static_cast<Transfer*>(self);
  if (transfer->cancelled_) return 1;
  double limit = transfer->platformRequest_.timeoutSeconds();
  if (limit <= 0) return 0;
  auto now = std::chrono::steady_clock::now();
  if (received + sent != transfer->bytesSeen_) {
    transfer->bytesSeen_ = received + sent;
    transfer->lastActivity_ = now;
  } else if (std::chrono::duration<double>(now - transfer->lastActivity_).count() >= limit) {
    transfer->timedOut_ = true;
    return 1;
  }
  return 0;
}

// Being noexcept, this would end the process if an exception got out, so one becomes a rejection.
// finished() is asked first, as completeStep() may have answered before it threw.
void Transfer::complete(CURLcode result) noexcept {
  try {
    completeStep(result);
  } catch (const std::exception& failure) {
    discardTemporaryFile();
    if (!call_->finished())
      call_->reject(std::string("Unable to download file: ") + failure.what(), "DOWNLOAD");
  } catch (...) {
    discardTemporaryFile();
    if (!call_->finished()) call_->reject("Unable to download file: unknown failure", "DOWNLOAD");
  }
}

void Transfer::completeStep(CURLcode result) {
  // Without a stated length only the events tell how much arrived: the last
  // count is sent, not left held back by the throttle.
  if (heldBackWithoutLength_) sendProgress(0);
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  // Checked before the result, which for a failed write would name just libcurl's general write
  // error and not, say, a full disk.
  if (writeErrno_ != 0) {
    failTransfer(posixError(writeErrno_), status);
    return;
  }
  // Cancelling and idleness both end with the same libcurl code; timedOut_ tells them apart. The
  // buffer is emptied so that the timeout's own text is used and not that of the abort.
  if (timedOut_ && result == CURLE_ABORTED_BY_CALLBACK) {
    result = CURLE_OPERATION_TIMEDOUT;
    errorText_[0] = '\0';
  }
  if (result != CURLE_OK) {
    std::string text = errorText_[0] ? errorText_ : curl_easy_strerror(result);
    failTransfer(bridge::UnderlyingError{"curl", result, text}, status);
    return;
  }
  // CURLE_OK says that a response arrived, not that it was the wanted one: a 404 can get here with
  // its error page as the body, which is thrown away.
  if (status < 200 || status > 299) {
    bridge::logLine({"Error downloading file:", download_.preparedUrl, describeResponse(status)});
    discardTemporaryFile();
    call_->reject("Error downloading file: " + download_.preparedUrl, "DOWNLOAD");
    return;
  }
  if (context_.cookieStore && !setCookieHeaders_.empty())
    context_.cookieStore->storeResponseCookies(effectiveUrl(), setCookieHeaders_);

  const fs::path& target = download_.target;
  std::string targetUri = fileUri(target);
  bridge::logLine({"Attempting to write to file destination: " + targetUri});
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) {
    fileFailure("Unable to download file: ", error, true);
    return;
  }
  fs::file_status existing = fs::symlink_status(target, error);
  if (fs::exists(existing)) {
    bridge::logLine({"File already exists. Attempting to remove file before writing."});
    // A file or link is replaced by the rename itself, so it survives until
    // the new body is in place; only a folder has to go first.
    if (fs::is_directory(existing)) {
      fs::remove_all(target, error);
      if (error) {
        fileFailure("Unable to remove existing file: ", error, false);
        return;
      }
    }
  }
  if (std::error_code named = nameTemporaryFile()) {
    fileFailure("Unable to download file: ", named, true);
    return;
  }
  // rename() does not cross file systems: with the temporary folder on another one than the
  // target, this fails and the call is rejected.
  if (::rename(temporaryFile_.c_str(), target.c_str()) != 0) {
    fileFailure("Unable to download file: ", std::error_code(errno, std::generic_category()), true);
    return;
  }
  // The old name is gone after the rename; clearing it keeps the destructor from trying to unlink
  // it.
  temporaryFile_.clear();
  closeFile();
  bridge::logLine({"Downloaded file successfully! " + targetUri});
  call_->resolve(bridge::Json{{"path", targetUri}});
}

void Transfer::failTransfer(const bridge::UnderlyingError& error, long status) {
  bridge::logLine({"Error on download file", "(no file)", describeResponse(status), error.message});
  discardTemporaryFile();
  call_->reject(bridge::BridgeError{error.message, "DOWNLOAD", error, std::nullopt});
}

void Transfer::fileFailure(const std::string& prefix, const std::error_code& error, bool withCode) {
  discardTemporaryFile();
  std::string message = prefix + error.message();
  if (!withCode) {
    call_->reject(message);
    return;
  }
  call_->reject(bridge::BridgeError{
      message, "DOWNLOAD", bridge::UnderlyingError{"posix", error.value(), error.message()},
      std::nullopt});
}

// libcurl gives status 0 when no response was received.
std::string Transfer::describeResponse(long status) const {
  if (status == 0) return "(no response)";
  return "(HTTP " + std::to_string(status) + " " + effectiveUrl() + ")";
}

std::string Transfer::effectiveUrl() const {
  char* url = nullptr;
  if (easy_) curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
  return url ? std::string(url) : download_.preparedUrl;
}

// Setting fd_ to -1 makes a second call do nothing, which matters because the destructor discards
// again.
void Transfer::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Does nothing for a file created with a name. An unnamed one is linked through its /proc/self/fd
// entry, which is a symbolic link, hence AT_SYMLINK_FOLLOW. If the name is taken, for instance by
// a leftover of an earlier process with the same pid, the loop tries the next number; other errors
// go back to the caller.
std::error_code Transfer::nameTemporaryFile() {
  if (!temporaryFile_.empty()) return {};
  // Names unique within the process (they carry its pid), whichever game asks.
  static std::atomic<unsigned> counter{0};
  std::string source = "/proc/self/fd/" + std::to_string(fd_);
  for (;;) {
    fs::path name = context_.temporaryDir /
                    ("download-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporaryFile_ = name;
      return {};
    }
    if (errno != EEXIST) return std::error_code(errno, std::generic_category());
  }
}

// An unnamed file has nothing to unlink: closing its descriptor frees it.
void Transfer::discardTemporaryFile() {
  closeFile();
  if (temporaryFile_.empty()) return;
  ::unlink(temporaryFile_.c_str());
  temporaryFile_.clear();
}

}  // namespace cabinet::files::detail
