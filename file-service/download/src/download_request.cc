/*
 * Turns the options of a bridge call into a filled-in HTTP request and a target path. The checks
 * run in a fixed order, URL and path first, then the parts of the request, and the first failure
 * is returned as the error to answer. A caller gets either a complete FormedDownload or that
 * error, not a partly filled one.
 */
#include "cabinet/files/download_request.h"

#include "cabinet/files/download_target.h"
#include "cabinet/files/http/request_builder.h"
#include "cabinet/files/http/url_preparation.h"

namespace cabinet::files {
namespace {

constexpr double kDefaultTimeoutMilliseconds = 600000;

// The three empty fields leave an error that has a message and nothing else.
bridge::BridgeError plainError(std::string message) {
  return bridge::BridgeError{std::move(message), std::nullopt, std::nullopt, std::nullopt};
}

}  // namespace

// A connectTimeout wins even when readTimeout is larger: 5000 and 30000 give 5 seconds. Neither
// value is range-checked here, so zero or a negative number passes through.
double downloadTimeoutSeconds(const bridge::Call& call) {
  if (auto connect = call.getNumber("connectTimeout")) return *connect / 1000;
  if (auto read = call.getNumber("readTimeout")) return *read / 1000;
  return kDefaultTimeoutMilliseconds / 1000;
}

std::variant<FormedDownload, bridge::BridgeError> formDownload(const bridge::Call& call,
                                                               const DownloadContext& context) {
  std::optional<std::string> url = call.getString("url");
  if (!url) return plainError("Must provide a URL");
  std::string directory = call.getString("directory").value_or("DOCUMENTS");
  std::optional<std::string> path = call.getString("path");
  if (!path) return plainError("Invalid file path");
  // Refused before any traffic: a target outside the chosen folder, or one
  // whose removal would take the folder itself.
  std::optional<std::filesystem::path> target =
      containedDownloadTarget(downloadFolder(directory, context), *path);
  if (!target) return plainError("Invalid file path");

  std::string method = call.getString("method").value_or("GET");
  // Stands in for absent headers or params, so the calls below get a reference to an object either
  // way.
  static const bridge::Json kEmpty = bridge::Json::object();
  const bridge::Json* headers = call.getObject("headers");
  const bridge::Json* params = call.getObject("params");
  std::string preparedUrl = files::http::prepareUrl(*url);
  bool progress = call.getBool("progress", false);

  files::http::HttpRequestBuilder builder;
  if (auto failure = builder.setUrl(preparedUrl)) return plainError(failure->description);
  // A method or field that could end a request line is refused as the URL is:
  // sent, it would let the page write requests of its own to any port.
  if (auto failure = builder.setMethod(method)) return plainError(failure->description);
  builder.setUrlParams(params ? *params : kEmpty, true);
  builder.openConnection();
  files::http::HttpRequest request = builder.build();
  if (auto failure = request.setHeaders(headers ? *headers : kEmpty))
    return plainError(failure->description);
  request.setTimeout(downloadTimeoutSeconds(call));
  if (const bridge::Json* data = call.getValue("data")) {
    // Unlike the plain errors above, a body failure also carries its domain and an underlying
    // error with the code.
    if (auto failure = request.setBody(*data)) {
      return bridge::BridgeError{
          failure->description, failure->domain,
          bridge::UnderlyingError{failure->domain, failure->code, failure->description},
          std::nullopt};
    }
  }
  return FormedDownload{*url, std::move(preparedUrl), std::move(*target), progress,
                        std::move(request)};
}

}  // namespace cabinet::files
