#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

#include "cabinet/bridge/json.h"
#include "cabinet/files/http/http_failure.h"
#include "cabinet/files/http/http_request.h"

namespace cabinet::files::http {

using bridge::Json;

// Forms a request step by step: URL, method, query parameters, open, build.
// Only "http" and "https" addresses are accepted.
class HttpRequestBuilder {
 public:
  HttpRequestBuilder();

  [[nodiscard]] std::optional<HttpFailure> setUrl(const std::string& url);
  // Refuses a method that is no HTTP token, such as one holding a line break:
  // libcurl would send it as it is. The method in force stays unchanged.
  [[nodiscard]] std::optional<HttpFailure> setMethod(std::string method);
  // One query parameter per key, appended to the address's query; a value that
  // is not text is sent as its JSON text. `encode` escapes names and values.
  void setUrlParams(const Json& params, bool encode);
  // Merges the parameters into the address.
  void openConnection();
  HttpRequest build() const { return HttpRequest(url_, method_); }

 private:
  struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
  };
  std::unique_ptr<CURLU, UrlFree> handle_;
  std::string url_;
  std::string method_ = "GET";
  Json params_ = Json::object();
  bool encodeParams_ = false;
};

}  // namespace cabinet::files::http
