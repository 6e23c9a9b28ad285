#pragma once

#include <atomic>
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
#include "cabinet/origin/gzip_members.h"
#include "cabinet/origin/http_date.h"

namespace cabinet::origin {

// One request for bundled content, as the app's server receives it.
struct ContentRequest {
  std::string_view method = "GET";
  std::string_view path;            // the URL path, still percent-encoded
  std::string_view range;           // the Range header; empty when absent
  std::string_view acceptEncoding;  // the Accept-Encoding header; empty when absent
  std::string_view query = {};      // the query, as sent; empty when absent
};

// What an answer asks of whoever sends it.
enum class AnswerKind {
  Served,    // the status, headers and body as they stand
  Redirect,  // a folder named without its slash: Location names it with one
  Busy,      // 503 for want of descriptors: the same request may well be served shortly
  Decoded,   // the stored file goes through a `decode` decoder, chunked
};

// The finished answer: what goes on the wire but the status line's version
// and the body's framing bytes. The body is either `length` bytes of `file`
// from `offset`, or `text`; a HEAD answer has the headers of its GET and no
// body. A Decoded answer (a precompressed file the client cannot decode, or
// a gzip file of several members, which clients decode only the first of)
// has no Content-Length; it holds its file for HEAD too, so that the server
// can tell whether the stream starts well, as GET would.
struct ContentResponse {
  AnswerKind kind = AnswerKind::Served;
  int status = 404;
  std::string reason;
  // Every header, in the order sent: Date, the answer's own (Content-Type
  // first, Content-Length among them when the length is known), those every
  // answer carries, and Transfer-Encoding last for a Decoded one.
  std::vector<std::pair<std::string, std::string>> headers;
  base::UniqueFd file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::string text;
  ContentEncoding decode = ContentEncoding::Identity;

  std::optional<std::string_view> header(std::string_view name) const;
  std::string_view contentType() const { return header("Content-Type").value_or(""); }
};

// The headers the origin puts on every answer, after the answer's own.
using HeaderField = std::pair<std::string_view, std::string_view>;
std::span<const HeaderField> everyAnswerHeaders(bool crossOriginIsolated);

// Serves the files of one web root: containment, MIME types, ranges and the
// answer's every header. Thread-safe: besides the root (its path and an open
// descriptor) it holds a clock the threads share and its findings about gzip
// files, kept under a lock.
class ContentHandler {
 public:
  explicit ContentHandler(const std::filesystem::path& webRoot, bool crossOriginIsolated = true);

  ContentResponse handle(const ContentRequest& request) const;
  // A plain-text answer to what the rules never see: a head the HTTP rules
  // refuse (400, 421), a stored stream that cannot be decoded (500).
  ContentResponse textAnswer(int status, std::string reason, std::string text) const;
  const std::filesystem::path& root() const noexcept { return root_.canonical; }
  // From the next answer on, on every thread.
  void setCrossOriginIsolated(bool isolated) noexcept {
    crossOriginIsolated_.store(isolated, std::memory_order_relaxed);
  }

 private:
  ContentResponse encoded(OpenedContent target, const StoredType& stored,
                          const ContentRequest& request) const;
  ContentResponse finished(ContentResponse response) const;

  ContentRoot root_;  // canonical path empty when the root does not exist
  std::atomic<bool> crossOriginIsolated_;
  SharedHttpDateClock date_;
  GzipMemberCheck gzipMembers_;
};

}  // namespace cabinet::origin
