#include "file_route.h"

#include <glib.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cabinet/origin/content_encoding.h"

namespace cabinet::extension {
namespace {

using glib::ObjectPtr;
using origin::ContentEncoding;
using origin::ContentResponse;
using origin::StreamDecoder;

// What this engine sends with every fetch of the page (it never offers br):
// the origin picks its answer by it, so the route asks with the same.
constexpr std::string_view kEngineAcceptEncoding = "gzip, deflate";

// Decoded a megabyte at a time.
constexpr std::size_t kDecodePiece = 1 << 20;

JSCValue* newBytes(JSCContext* context, const char* data, std::size_t size) {
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  if (size > 0) {
    gsize length = 0;
    void* into = jsc_value_typed_array_get_data(array, &length);
    std::memcpy(into, data, size);
  }
  return array;
}

// Reads `size` bytes of the answer's file from its start into `into`: false
// when the file has fewer now (it shrank since it was opened) or cannot be
// read. Read, not mapped, so that a file cut short under the page is an
// error and never a fault in the web process; with preadv, one call for the
// whole file where a GLib stream would poll the descriptor first.
bool readWhole(const ContentResponse& response, void* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    iovec piece{static_cast<char*>(into) + done, size - done};
    const ssize_t got = ::preadv(response.file.get(), &piece, 1, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The file's bytes read straight into the page's array: no buffer between
// (the engine refuses an array over memory it did not make, so a mapping
// cannot be handed over as it stands).
JSCValue* readBytes(JSCContext* context, const ContentResponse& response) {
  const auto size = static_cast<std::size_t>(response.length);
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  if (size == 0) return array;
  gsize length = 0;
  void* into = jsc_value_typed_array_get_data(array, &length);
  if (length != size || !readWhole(response, into, size)) {
    g_object_unref(array);
    return nullptr;
  }
  return array;
}

// A stored encoding the engine would have decoded, or the origin decodes for
// it: the page gets the decoded bytes either way. Null for a stream that is
// corrupt or cut short, which the origin answers in its own way.
JSCValue* decodeBytes(JSCContext* context, const ContentResponse& response,
                      ContentEncoding encoding) {
  auto decoder = StreamDecoder::create(encoding);
  if (!decoder) return nullptr;
  std::string input(static_cast<std::size_t>(response.length), '\0');
  if (!readWhole(response, input.data(), input.size())) return nullptr;
  decoder->supply({reinterpret_cast<const unsigned char*>(input.data()), input.size()}, true);
  std::string output;
  std::string piece;
  for (;;) {
    switch (decoder->decode(piece, kDecodePiece)) {
      case StreamDecoder::Status::Produced:
        output += piece;
        continue;
      case StreamDecoder::Status::Finished:
        return newBytes(context, output.data(), output.size());
      case StreamDecoder::Status::NeedsInput:
      case StreamDecoder::Status::Corrupt:
        return nullptr;
    }
  }
}

// Header names and values are ASCII; anything else is escaped all the same.
void appendJsonString(std::string& into, std::string_view text) {
  into += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      into += '\\';
      into += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      into += "\\u00";
      into += kHex[byte >> 4];
      into += kHex[byte & 15];
    } else {
      into += c;
    }
  }
  into += '"';
}

ContentEncoding encodingNamed(std::string_view token) {
  if (token == origin::encodingToken(ContentEncoding::Gzip)) return ContentEncoding::Gzip;
  if (token == origin::encodingToken(ContentEncoding::Brotli)) return ContentEncoding::Brotli;
  return ContentEncoding::Identity;
}

}  // namespace

FileRoute::FileRoute(const std::filesystem::path& webRoot, bool crossOriginIsolated)
    : handler_(webRoot, crossOriginIsolated) {}

JSCValue* FileRoute::answer(JSCContext* context, const char* path, const char* query) const {
  ContentResponse response = handler_.handle({.method = "GET",
                                              .path = path ? path : "",
                                              .range = {},
                                              .acceptEncoding = kEngineAcceptEncoding,
                                              .query = query ? query : ""});
  // A redirect the engine follows, and a want of descriptors the origin waits out.
  if (response.kind == origin::AnswerKind::Redirect || response.kind == origin::AnswerKind::Busy)
    return jsc_value_new_undefined(context);

  ObjectPtr<JSCValue> body;
  if (response.file) {
    const auto stored = response.header("Content-Encoding");
    const ContentEncoding encoding = response.decode != ContentEncoding::Identity ? response.decode
                                     : stored ? encodingNamed(*stored)
                                              : ContentEncoding::Identity;
    body = ObjectPtr<JSCValue>::adopt(encoding == ContentEncoding::Identity
                                          ? readBytes(context, response)
                                          : decodeBytes(context, response, encoding));
  } else {
    body =
        ObjectPtr<JSCValue>::adopt(newBytes(context, response.text.data(), response.text.size()));
  }
  if (!body) return jsc_value_new_undefined(context);

  // The answer as JSON parsed by the engine in one call, the body set on it
  // after: {status, statusText, headers: {name: value, ...}, body}, the
  // headers the origin's own, in its order.
  std::string json = "{\"status\":" + std::to_string(response.status) + ",\"statusText\":";
  appendJsonString(json, response.reason);
  json += ",\"headers\":{";
  bool first = true;
  const auto addHeader = [&json, &first](std::string_view name, std::string_view value) {
    if (!first) json += ',';
    first = false;
    appendJsonString(json, name);
    json += ':';
    appendJsonString(json, value);
  };
  for (const auto& [name, value] : response.headers) addHeader(name, value);
  json += "}}";
  JSCValue* answer = jsc_value_new_from_json(context, json.c_str());
  if (answer == nullptr || !jsc_value_is_object(answer)) {
    if (answer != nullptr) g_object_unref(answer);
    return jsc_value_new_undefined(context);
  }
  jsc_value_object_set_property(answer, "body", body.get());
  return answer;
}

ObjectPtr<JSCValue> FileRoute::makeFunction(JSCContext* context) const {
  return ObjectPtr<JSCValue>::adopt(jsc_value_new_function(
      context, "readFile",
      G_CALLBACK(+[](const char* path, const char* query, gpointer self) -> JSCValue* {
        return static_cast<const FileRoute*>(self)->answer(jsc_context_get_current(), path, query);
      }),
      const_cast<FileRoute*>(this), nullptr, JSC_TYPE_VALUE, 2, G_TYPE_STRING, G_TYPE_STRING));
}

}  // namespace cabinet::extension
