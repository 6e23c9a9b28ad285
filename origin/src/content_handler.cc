#include "cabinet/origin/content_handler.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <strings.h>

#include <cerrno>
#include <system_error>

#include "cabinet/origin/byte_range.h"
#include "cabinet/origin/content_encoding.h"
#include "cabinet/origin/content_path.h"
#include "cabinet/origin/mime_type.h"

namespace cabinet::origin {
namespace {

ContentResponse textResponse(int status, std::string reason) {
  ContentResponse response;
  response.status = status;
  response.text = reason + "\n";
  response.length = response.text.size();
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                      {"Content-Length", std::to_string(response.length)}};
  response.reason = std::move(reason);
  return response;
}

// A precompressed file: its bytes as stored with Content-Encoding when the
// client decodes that encoding, else decoded on the way out. Ranges are not
// offered: they would count encoded bytes, which no player or engine expects.
ContentResponse encodedResponse(base::UniqueFd file, std::uint64_t size, const StoredType& stored,
                                const ContentRequest& request) {
  ContentResponse response;
  response.status = 200;
  response.reason = "OK";
  response.headers.emplace_back("Content-Type", std::string(stored.contentType));
  if (acceptsEncoding(request.acceptEncoding, stored.encoding)) {
    response.headers.emplace_back("Content-Encoding", std::string(encodingToken(stored.encoding)));
    response.headers.emplace_back("Content-Length", std::to_string(size));
  } else {
    response.decode = stored.encoding;
  }
  response.headers.emplace_back("Vary", "Accept-Encoding");
  response.headers.emplace_back("Accept-Ranges", "none");
  if (request.method != "HEAD" || response.decode != ContentEncoding::Identity) {
    response.file = std::move(file);
    response.length = size;
  }
  return response;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> everyAnswerHeaders(bool crossOriginIsolated) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (crossOriginIsolated) {
    headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
    headers.emplace_back("Cross-Origin-Embedder-Policy", "require-corp");
  }
  // The game's own opaque-origin frames (data:, sandboxed) use its files too.
  headers.emplace_back("Cross-Origin-Resource-Policy", "cross-origin");
  headers.emplace_back("X-Content-Type-Options", "nosniff");
  // The files are on this disk already: a copy in the engine's cache only costs.
  headers.emplace_back("Cache-Control", "no-store");
  return headers;
}

ContentResponse notFoundResponse() {
  return textResponse(404, "Not Found");
}

std::optional<std::string_view> ContentResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

ContentHandler::ContentHandler(const std::filesystem::path& webRoot) {
  std::error_code error;
  root_ = std::filesystem::canonical(webRoot, error);
  if (error || !std::filesystem::is_directory(root_, error)) root_.clear();
}

ContentResponse ContentHandler::handle(const ContentRequest& request) const {
  const bool head = request.method == "HEAD";
  if (request.method != "GET" && !head) {
    auto response = textResponse(405, "Method Not Allowed");
    response.headers.emplace_back("Allow", "GET, HEAD");
    return response;
  }
  if (root_.empty()) return notFoundResponse();
  auto target = resolveContentPath(root_, request.path);
  if (!target) return notFoundResponse();
  if (target->kind == ContentTarget::Kind::Folder) {
    auto response = textResponse(308, "Permanent Redirect");
    std::string location = target->slashed;
    if (!request.query.empty()) location += "?" + std::string(request.query);
    response.headers.emplace_back("Location", std::move(location));
    return response;
  }
  const std::filesystem::path* path = &target->file;

  // The path is free of links now; O_NOFOLLOW refuses one swapped in since.
  base::UniqueFd file(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file && (errno == EMFILE || errno == ENFILE || errno == ENOMEM)) {
    // The file is there; the process (or the system) is short of descriptors.
    auto response = textResponse(503, "Service Unavailable");
    response.headers.emplace_back("Retry-After", "1");
    response.outOfResources = true;
    return response;
  }
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return notFoundResponse();
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const StoredType stored = storedTypeForPath(*path);
  if (stored.encoding != ContentEncoding::Identity) {
    return encodedResponse(std::move(file), size, stored, request);
  }
  const std::string contentType(stored.contentType);

  RangeRequest range;
  if (!request.range.empty()) range = parseRangeHeader(request.range, size);
  if (range.kind == RangeRequest::Kind::Unsatisfiable) {
    auto response = textResponse(416, "Range Not Satisfiable");
    response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    response.headers.emplace_back("Accept-Ranges", "bytes");
    return response;
  }

  ContentResponse response;
  response.headers.emplace_back("Content-Type", contentType);
  if (range.kind == RangeRequest::Kind::Partial) {
    response.status = 206;
    response.reason = "Partial Content";
    response.offset = range.first;
    response.length = range.length;
    response.headers.emplace_back("Content-Range",
                                  "bytes " + std::to_string(range.first) + "-" +
                                      std::to_string(range.first + range.length - 1) + "/" +
                                      std::to_string(size));
  } else {
    response.status = 200;
    response.reason = "OK";
    response.length = size;
  }
  response.headers.emplace_back("Content-Length", std::to_string(response.length));
  response.headers.emplace_back("Accept-Ranges", "bytes");
  if (head) {
    response.length = 0;
  } else {
    response.file = std::move(file);
  }
  return response;
}

}  // namespace cabinet::origin
