/*
 * Answers GET and HEAD requests for files beneath a web root with a status, headers and, when
 * there is a body to stream, an open descriptor with an offset and length. handle() resolves the
 * path, turns each failure into a short text answer, passes precompressed files to encoded() and
 * serves the others whole or as one byte range. Each path ends in finished(), which rebuilds the
 * header list around the answer's own fields. The root is opened once at construction; the
 * isolation flag is atomic and read for each answer.
 */
#include "cabinet/origin/content_handler.h"

#include <strings.h>

#include "cabinet/origin/byte_range.h"
#include "cabinet/origin/content_encoding.h"
#include "cabinet/origin/content_open.h"
#include "cabinet/origin/mime_type.h"

namespace cabinet::origin {
namespace {

ContentResponse textResponse(int status, std::string reason, std::string text) {
  ContentResponse response;
  response.status = status;
  // Moved in before the headers are built, because Content-Length is measured on response.text;
  // the parameter is already moved from by then.
  response.text = std::move(text);
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                      {"Content-Length", std::to_string(response.text.size())}};
  response.reason = std::move(reason);
  return response;
}

ContentResponse textResponse(int status, std::string reason) {
  // Built before reason is moved away in the call below. "Not Found" becomes a 10-byte body,
  // newline included.
  std::string text = reason + "\n";
  return textResponse(status, std::move(reason), std::move(text));
}

}  // namespace

std::span<const HeaderField> everyAnswerHeaders(bool crossOriginIsolated) {
  // The isolation pair first, so that the rest is the tail of the same table.
  static constexpr HeaderField kHeaders[] = {
      {"Cross-Origin-Opener-Policy", "same-origin"},
      {"Cross-Origin-Embedder-Policy", "require-corp"},
      // The game's own opaque-origin frames (data:, sandboxed) use its files too.
      {"Cross-Origin-Resource-Policy", "cross-origin"},
      {"X-Content-Type-Options", "nosniff"},
      // The files are on this disk already: a copy in the engine's cache only costs.
      {"Cache-Control", "no-store"},
  };
  const std::span<const HeaderField> all(kHeaders);
  // Without isolation the first 2 of the 5 entries are left out. An isolation header added to the
  // table must go at its front, and this count must change with it.
  return crossOriginIsolated ? all : all.subspan(2);
}

// Names compare without regard to case and the first match wins. The size test keeps "Content"
// from matching the start of "Content-Type". The view points into headers, so it lasts only until
// they change.
std::optional<std::string_view> ContentResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

// A web root that cannot be opened does not fail here: root_ is left without a descriptor, and
// openContentPath then finds every path Missing, which handle() answers with 404.
ContentHandler::ContentHandler(const std::filesystem::path& webRoot, bool crossOriginIsolated)
    : root_(ContentRoot::open(webRoot)), crossOriginIsolated_(crossOriginIsolated) {}

// Date first, as the HTTP library puts it, then the answer's own, then those
// of every answer; a length found only by decoding is framed last.
ContentResponse ContentHandler::finished(ContentResponse response) const {
  // Loaded once, so an answer carries both isolation headers or neither, even if the flag changes
  // meanwhile.
  const auto every = everyAnswerHeaders(crossOriginIsolated_.load(std::memory_order_relaxed));
  std::vector<std::pair<std::string, std::string>> headers;
  headers.reserve(response.headers.size() + every.size() + 2);
  headers.emplace_back("Date", date_.now());
  for (auto& field : response.headers) headers.push_back(std::move(field));
  for (const auto& [name, value] : every) headers.emplace_back(name, value);
  // encoded() gives a Decoded answer no Content-Length, so chunked framing is what marks the end
  // of its body.
  if (response.kind == AnswerKind::Decoded) headers.emplace_back("Transfer-Encoding", "chunked");
  response.headers = std::move(headers);
  return response;
}

ContentResponse ContentHandler::textAnswer(int status, std::string reason, std::string text) const {
  return finished(textResponse(status, std::move(reason), std::move(text)));
}

// A precompressed file: its bytes as stored with Content-Encoding when the
// client decodes that encoding (and would decode all of it), else decoded on
// the way out. Ranges are not offered: they would count encoded bytes, which
// no player or engine expects.
ContentResponse ContentHandler::encoded(OpenedContent target, const StoredType& stored,
                                        const ContentRequest& request) const {
  ContentResponse response;
  response.status = 200;
  response.reason = "OK";
  response.headers.emplace_back("Content-Type", std::string(stored.contentType));
  // The cheap header test comes first: severalMembers may have to read through the whole file, and
  // is asked only about gzip the client accepts. It needs target.file, so this must precede the
  // move below.
  const bool passOn = acceptsEncoding(request.acceptEncoding, stored.encoding) &&
                      (stored.encoding != ContentEncoding::Gzip ||
                       !gzipMembers_.severalMembers(target.file.get(), target.identity));
  if (passOn) {
    response.headers.emplace_back("Content-Encoding", std::string(encodingToken(stored.encoding)));
    response.headers.emplace_back("Content-Length", std::to_string(target.size));
  } else {
    response.kind = AnswerKind::Decoded;
    response.decode = stored.encoding;
  }
  // Sent in both cases, since the same URL gives different bytes depending on the request's
  // Accept-Encoding.
  response.headers.emplace_back("Vary", "Accept-Encoding");
  response.headers.emplace_back("Accept-Ranges", "none");
  // A HEAD answer passed on as stored gets no file, while a Decoded one keeps it. The length is
  // that of the stored bytes, not of the decoded body.
  if (request.method != "HEAD" || response.kind == AnswerKind::Decoded) {
    response.file = std::move(target.file);
    response.length = target.size;
  }
  return finished(std::move(response));
}

ContentResponse ContentHandler::handle(const ContentRequest& request) const {
  const bool head = request.method == "HEAD";
  if (request.method != "GET" && !head) {
    auto response = textResponse(405, "Method Not Allowed");
    response.headers.emplace_back("Allow", "GET, HEAD");
    return finished(std::move(response));
  }
  OpenedContent target = openContentPath(root_, request.path);
  switch (target.kind) {
    case OpenedContent::Kind::Missing:
      return finished(textResponse(404, "Not Found"));
    case OpenedContent::Kind::OutOfDescriptors: {
      // The file is there; the process (or the system) is short of descriptors.
      auto response = textResponse(503, "Service Unavailable");
      response.headers.emplace_back("Retry-After", "1");
      response.kind = AnswerKind::Busy;
      return finished(std::move(response));
    }
    case OpenedContent::Kind::Folder: {
      auto response = textResponse(308, "Permanent Redirect");
      // The path is rebuilt from its decoded segments, so "//a%20b" becomes "/a%20b/" with a
      // single leading slash. The query is added back unchanged, or the redirect would lose it.
      std::string location = std::move(target.slashed);
      if (!request.query.empty()) location += "?" + std::string(request.query);
      response.headers.emplace_back("Location", std::move(location));
      response.kind = AnswerKind::Redirect;
      return finished(std::move(response));
    }
    case OpenedContent::Kind::File:
      break;
  }
  // Copied out because target is moved from below, either into encoded() or by taking its file.
  const std::uint64_t size = target.size;
  const StoredType stored = storedTypeForPath(target.name);
  if (stored.encoding != ContentEncoding::Identity)
    return encoded(std::move(target), stored, request);
  base::UniqueFd file = std::move(target.file);

  RangeRequest range;
  if (!request.range.empty()) range = parseRangeHeader(request.range, size);
  if (range.kind == RangeRequest::Kind::Unsatisfiable) {
    auto response = textResponse(416, "Range Not Satisfiable");
    // The form without a range tells the client the real size, so that it can ask again within it.
    response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    response.headers.emplace_back("Accept-Ranges", "bytes");
    return finished(std::move(response));
  }

  ContentResponse response;
  response.headers.reserve(4);
  response.headers.emplace_back("Content-Type", std::string(stored.contentType));
  if (range.kind == RangeRequest::Kind::Partial) {
    response.status = 206;
    response.reason = "Partial Content";
    response.offset = range.first;
    response.length = range.length;
    // The last position is inclusive: first 100 and length 50 of a 1000-byte file give "bytes
    // 100-149/1000".
    response.headers.emplace_back("Content-Range",
                                  "bytes " + std::to_string(range.first) + "-" +
                                      std::to_string(range.first + range.length - 1) + "/" +
                                      std::to_string(size));
  } else {
    response.status = 200;
    response.reason = "OK";
    response.length = size;
  }
  // Must come before the HEAD branch zeroes the length: HEAD announces the size a GET would send,
  // but streams nothing.
  response.headers.emplace_back("Content-Length", std::to_string(response.length));
  response.headers.emplace_back("Accept-Ranges", "bytes");
  if (head) {
    response.length = 0;
  } else {
    response.file = std::move(file);
  }
  return finished(std::move(response));
}

}  // namespace cabinet::origin
