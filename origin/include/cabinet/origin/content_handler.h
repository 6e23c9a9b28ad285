#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cabinet/base/unique_fd.h"
#include "cabinet/origin/content_encoding.h"
#include "cabinet/origin/content_open.h"

namespace cabinet::origin {

// One request for bundled content, as the app's server receives it.
struct ContentRequest {
  std::string_view method = "GET";
  std::string_view path;            // the URL path, still percent-encoded
  std::string_view range;           // the Range header; empty when absent
  std::string_view acceptEncoding;  // the Accept-Encoding header; empty when absent
  std::string_view query = {};      // the query, as sent; empty when absent
};

// The answer. The body is either `length` bytes of `file` from `offset`, or
// `text`; a HEAD answer has the headers of its GET and no body. A
// precompressed file the client cannot decode is sent through a
// `decode` decoder, its length unknown beforehand (no Content-Length); such
// an answer holds its file for HEAD too, so that the server can tell whether
// the stream starts well, as GET would.
struct ContentResponse {
  int status = 404;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type first
  base::UniqueFd file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string text;
  ContentEncoding decode = ContentEncoding::Identity;
  // A 503 for want of descriptors: the same request may well be served shortly.
  bool outOfResources = false;

  std::optional<std::string_view> header(std::string_view name) const;
  const std::string& contentType() const { return headers.front().second; }
};

// The headers the origin puts on every answer, after the answer's own; the
// page's own reads answered in its web process carry the same.
using HeaderField = std::pair<std::string_view, std::string_view>;
// Each value is a literal, so also usable where a C string is wanted.
std::span<const HeaderField> everyAnswerHeaders(bool crossOriginIsolated);

// The 404 answer, also for requests that never reach a handler (other hosts).
ContentResponse notFoundResponse();

// Serves the files of one web root: containment, MIME types and ranges.
// Thread-safe: it holds only the root (its path and an open descriptor).
class ContentHandler {
 public:
  explicit ContentHandler(const std::filesystem::path& webRoot);

  ContentResponse handle(const ContentRequest& request) const;
  const std::filesystem::path& root() const noexcept { return root_.canonical; }

 private:
  ContentRoot root_;  // canonical path empty when the root does not exist
};

}  // namespace cabinet::origin
