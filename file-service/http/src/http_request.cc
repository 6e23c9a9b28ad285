#include "cabinet/files/http/http_request.h"

#include <strings.h>

#include <algorithm>

#include "request_head.h"

namespace cabinet::files::http {
namespace {

std::string asText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// libcurl's limits are whole seconds or milliseconds in a long.
long clampToLong(double value) {
  return static_cast<long>(std::clamp(value, 1.0, 1e9));
}

}  // namespace

HttpRequest::HttpRequest(std::string url, std::string method)
    : url_(std::move(url)), method_(std::move(method)) {}

std::optional<HttpFailure> HttpRequest::setHeaders(const Json& headers) {
  if (!headers.is_object()) return std::nullopt;
  std::vector<std::string> lines;
  for (const auto& [name, value] : headers.items()) {
    if (!isHttpToken(name)) return HttpFailure{"Invalid HTTP header name", "http-request", 0};
    std::string text = asText(value);
    if (!isSafeFieldValue(text)) return HttpFailure{"Invalid HTTP header value", "http-request", 0};
    // "Name:" alone would tell libcurl to drop the field; "Name;" sends it empty.
    lines.push_back(text.empty() ? name + ";" : name + ": " + text);
  }
  headerLines_.insert(headerLines_.end(), lines.begin(), lines.end());
  return std::nullopt;
}

std::optional<HttpFailure> HttpRequest::setBody(const Json& data) {
  try {
    body_ = asText(data);
  } catch (const Json::exception& error) {
    return HttpFailure{error.what(), "json", error.id};
  }
  return std::nullopt;
}

bool HttpRequest::hasHeader(std::string_view name) const {
  return std::any_of(headerLines_.begin(), headerLines_.end(), [&](const std::string& line) {
    return line.size() > name.size() && strncasecmp(line.c_str(), name.data(), name.size()) == 0 &&
           (line[name.size()] == ':' || line[name.size()] == ';');
  });
}

PlatformRequest HttpRequest::platformRequest() const {
  PlatformRequest request;
  request.url_ = url_;
  request.method_ = method_;
  request.body_ = body_;
  request.timeoutSeconds_ = timeoutSeconds_;
  std::vector<std::string> lines = headerLines_;
  if (body_) {
    // libcurl would otherwise name a form content type and wait for a
    // 100-continue that plain servers never send.
    if (!hasHeader("Content-Type")) lines.push_back("Content-Type:");
    if (!hasHeader("Expect")) lines.push_back("Expect:");
  }
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) break;
    list = grown;
  }
  request.headers_.reset(list);
  return request;
}

void PlatformRequest::applyTo(CURL* easy) const {
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (body_) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_->data());
    if (method_ != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_.c_str());
  } else if (method_ == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method_ == "POST") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  } else if (method_ != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_.c_str());
  }
  if (headers_) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());
  // The rest of the timeout, the transfer standing still, is watched by the
  // transfer's own progress callback: libcurl's low-speed check averages over
  // several seconds and would overshoot short timeouts.
  if (timeoutSeconds_ > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, clampToLong(timeoutSeconds_ * 1000));
}

}  // namespace cabinet::files::http
