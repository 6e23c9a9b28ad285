/*
 * Checks the address with libcurl's URL parser but keeps and edits it as plain text. setUrl() and
 * setMethod() change their field only once the new value has passed. Parameters wait until
 * openConnection() writes them into the address, so build() before that gives a request without
 * them.
 */
#include "cabinet/files/http/request_builder.h"

#include <algorithm>

#include "percent_encoding.h"
#include "request_head.h"

namespace cabinet::files::http {
namespace {

HttpFailure urlFailure(CURLUcode code) {
  return HttpFailure{curl_url_strerror(code), "curl-url", static_cast<std::int64_t>(code)};
}

std::string asText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

HttpRequestBuilder::HttpRequestBuilder() : handle_(curl_url()) {}

std::optional<HttpFailure> HttpRequestBuilder::setUrl(const std::string& url) {
  if (!handle_) return urlFailure(CURLUE_OUT_OF_MEMORY);
  if (CURLUcode rc = curl_url_set(handle_.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK)
    return urlFailure(rc);
  char* scheme = nullptr;
  if (CURLUcode rc = curl_url_get(handle_.get(), CURLUPART_SCHEME, &scheme, 0); rc != CURLUE_OK)
    return urlFailure(rc);
  std::string schemeText(scheme);
  curl_free(scheme);
  if (schemeText != "http" && schemeText != "https") return urlFailure(CURLUE_UNSUPPORTED_SCHEME);
  url_ = url;
  return std::nullopt;
}

std::optional<HttpFailure> HttpRequestBuilder::setMethod(std::string method) {
  if (!isHttpToken(method)) return HttpFailure{"Invalid HTTP method", "http-request", 0};
  method_ = std::move(method);
  return std::nullopt;
}

void HttpRequestBuilder::setUrlParams(const Json& params, bool encode) {
  // Replaces any earlier parameters; a value that is not an object leaves none.
  params_ = params.is_object() ? params : Json::object();
  encodeParams_ = encode;
}

// The parameters stay set after the merge, so a second call would append them again.
void HttpRequestBuilder::openConnection() {
  if (params_.empty() || url_.empty()) return;
  // Merged as text: a round trip through libcurl's URL API would rewrite the
  // escapes already in the address.
  std::string query;
  for (const auto& [name, value] : params_.items()) {
    if (!query.empty()) query += '&';
    query += encodeParams_ ? percentEncode(name, "") + "=" + percentEncode(asText(value), "")
                           : name + "=" + asText(value);
  }
  // The query ends where the fragment begins, or at the end of the address when there is none. A
  // "?" behind the "#" belongs to the fragment and does not count as the start of a query.
  std::size_t fragment = std::min(url_.find('#'), url_.size());
  std::size_t mark = url_.find('?');
  std::string joiner = "?";
  // With b=2, "/a?x=1#f" becomes "/a?x=1&b=2#f"; after a bare "?" or a trailing "&" no joiner is
  // needed.
  if (mark < fragment) joiner = (mark + 1 == fragment || url_[fragment - 1] == '&') ? "" : "&";
  url_.insert(fragment, joiner + query);
}

}  // namespace cabinet::files::http
