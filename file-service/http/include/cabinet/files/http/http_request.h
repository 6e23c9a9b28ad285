#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cabinet/bridge/json.h"
#include "cabinet/files/http/http_failure.h"

namespace cabinet::files::http {

using bridge::Json;

// A request as libcurl takes it: owns everything the easy handle points at,
// so it must outlive the transfer it was applied to.
class PlatformRequest {
 public:
  // Sets address, allowed protocols, method, header fields, body and the
  // connect part of the timeout.
  void applyTo(CURL* easy) const;

  const std::string& url() const { return url_; }
  // How long connecting, or the transfer standing still, may last; zero or
  // less: no limit of ours.
  double timeoutSeconds() const { return timeoutSeconds_; }

 private:
  friend class HttpRequest;
  struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::string url_;
  std::string method_;
  std::unique_ptr<curl_slist, SlistFree> headers_;
  std::optional<std::string> body_;
  double timeoutSeconds_ = 0;
};

// A formed request whose header fields, timeout and body can still be set.
class HttpRequest {
 public:
  HttpRequest(std::string url, std::string method);

  // One field per key; a value that is not text is sent as its JSON text.
  // Refuses the lot, setting none, when a name is no HTTP token or a value
  // holds CR, LF or NUL: libcurl sends each field as it is.
  [[nodiscard]] std::optional<HttpFailure> setHeaders(const Json& headers);
  // Seconds, fractions allowed. How long connecting, or the transfer standing
  // still, may last: an idle timeout, so a large body on a slow link does not
  // fail only for taking long. Zero or less sets no limit.
  void setTimeout(double seconds) { timeoutSeconds_ = seconds; }
  // Text is sent as it is, any other value as its JSON text. No content type
  // is named.
  [[nodiscard]] std::optional<HttpFailure> setBody(const Json& data);

  PlatformRequest platformRequest() const;

  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  const std::vector<std::string>& headerLines() const { return headerLines_; }
  const std::optional<std::string>& body() const { return body_; }
  double timeoutSeconds() const { return timeoutSeconds_; }

 private:
  bool hasHeader(std::string_view name) const;

  std::string url_;
  std::string method_;
  std::vector<std::string> headerLines_;
  std::optional<std::string> body_;
  double timeoutSeconds_ = 0;
};

}  // namespace cabinet::files::http
