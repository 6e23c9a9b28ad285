#include "file_route.h"

#include <glib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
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

// Bodies the page may hold open, unread, at once: each holds a descriptor.
constexpr std::size_t kOpenBodyLimit = 256;

// Small enough to read whole at once into the page's scratch buffer: the
// answer then holds no descriptor.
bool fitsScratch(std::uint64_t length, std::size_t scratch) {
  return length <= scratch;
}

// The scratch buffer of one frame's runtime, made by the extension and held
// by the functions that fill it.
struct Scratch {
  const FileRoute* route = nullptr;
  ObjectPtr<JSCValue> array;
  std::span<unsigned char> bytes;
};
using SharedScratch = std::shared_ptr<Scratch>;

constexpr std::size_t kScratchBytes = 1 << 20;

gpointer holdScratch(const SharedScratch& scratch) {
  return new SharedScratch(scratch);
}
void releaseScratch(gpointer held) {
  delete static_cast<SharedScratch*>(held);
}
const Scratch& scratchHeld(gpointer held) {
  return **static_cast<SharedScratch*>(held);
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
    : handler_(webRoot, crossOriginIsolated), bodies_(kOpenBodyLimit) {}

std::string FileRoute::headJson(const ContentResponse& response) const {
  // The answer as JSON parsed by the engine in one call:
  // {status, statusText, headers: {name: value, ...}}, the headers the
  // origin's own, in its order.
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
  return json;
}

JSCValue* FileRoute::answer(JSCContext* context, const char* path, const char* query,
                            std::span<unsigned char> scratch) const {
  ContentResponse response = handler_.handle({.method = "GET",
                                              .path = path ? path : "",
                                              .range = {},
                                              .acceptEncoding = kEngineAcceptEncoding,
                                              .query = query ? query : ""});
  // A redirect the engine follows, and a want of descriptors the origin waits out.
  if (response.kind == origin::AnswerKind::Redirect || response.kind == origin::AnswerKind::Busy)
    return jsc_value_new_undefined(context);

  // The body: whole in the scratch buffer when it fits, else left open for
  // the page to read a piece at a time. length -1: known once decoded.
  std::int64_t length = 0;
  std::size_t filled = 0;
  std::uint64_t body = 0;
  if (response.file) {
    const auto stored = response.header("Content-Encoding");
    const ContentEncoding encoding = response.decode != ContentEncoding::Identity ? response.decode
                                     : stored ? encodingNamed(*stored)
                                              : ContentEncoding::Identity;
    if (encoding == ContentEncoding::Identity && fitsScratch(response.length, scratch.size())) {
      const auto size = static_cast<std::size_t>(response.length);
      if (!readExactly(response.file.get(), response.offset, scratch.first(size)))
        return jsc_value_new_undefined(context);
      length = static_cast<std::int64_t>(size);
      filled = size;
    } else {
      auto decoder = StreamDecoder::create(encoding);
      if (encoding != ContentEncoding::Identity && !decoder)
        return jsc_value_new_undefined(context);
      if (bodies_.full()) return jsc_value_new_undefined(context);
      length = decoder ? -1 : static_cast<std::int64_t>(response.length);
      body = bodies_.open(std::move(response.file), response.offset, response.length,
                          std::move(decoder));
    }
  } else {
    if (!fitsScratch(response.text.size(), scratch.size())) return jsc_value_new_undefined(context);
    std::memcpy(scratch.data(), response.text.data(), response.text.size());
    length = static_cast<std::int64_t>(response.text.size());
    filled = response.text.size();
  }

  // {head, length, filled, body}: body the open body's id, 0 for none.
  std::string json = "{\"head\":" + headJson(response) + ",\"length\":" + std::to_string(length) +
                     ",\"filled\":" + std::to_string(filled) + ",\"body\":" + std::to_string(body) +
                     "}";
  JSCValue* answer = jsc_value_new_from_json(context, json.c_str());
  if (answer == nullptr || !jsc_value_is_object(answer)) {
    if (answer != nullptr) g_object_unref(answer);
    if (body != 0) bodies_.close(body);
    return jsc_value_new_undefined(context);
  }
  return answer;
}

double FileRoute::readBody(double id, std::span<unsigned char> scratch) const {
  if (id < 1) return -1;
  return static_cast<double>(bodies_.read(static_cast<std::uint64_t>(id), scratch));
}

void FileRoute::closeBody(double id) const {
  if (id >= 1) bodies_.close(static_cast<std::uint64_t>(id));
}

void FileRoute::install(JSCContext* context, JSCValue* native) const {
  auto scratch = std::make_shared<Scratch>();
  scratch->route = this;
  scratch->array = ObjectPtr<JSCValue>::adopt(
      jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, kScratchBytes));
  gsize length = 0;
  auto* data =
      static_cast<unsigned char*>(jsc_value_typed_array_get_data(scratch->array.get(), &length));
  if (data == nullptr || length != kScratchBytes) return;
  scratch->bytes = {data, length};
  auto readFile = ObjectPtr<JSCValue>::adopt(jsc_value_new_function(
      context, "readFile",
      G_CALLBACK(+[](const char* path, const char* query, gpointer held) -> JSCValue* {
        const Scratch& scratch = scratchHeld(held);
        return scratch.route->answer(jsc_context_get_current(), path, query, scratch.bytes);
      }),
      holdScratch(scratch), releaseScratch, JSC_TYPE_VALUE, 2, G_TYPE_STRING, G_TYPE_STRING));
  auto readBody = ObjectPtr<JSCValue>::adopt(jsc_value_new_function(
      context, "readBody", G_CALLBACK(+[](double id, double limit, gpointer held) -> double {
        const Scratch& scratch = scratchHeld(held);
        const auto size = limit >= 1 && limit < static_cast<double>(scratch.bytes.size())
                              ? static_cast<std::size_t>(limit)
                              : scratch.bytes.size();
        return scratch.route->readBody(id, scratch.bytes.first(size));
      }),
      holdScratch(scratch), releaseScratch, G_TYPE_DOUBLE, 2, G_TYPE_DOUBLE, G_TYPE_DOUBLE));
  auto closeBody = ObjectPtr<JSCValue>::adopt(jsc_value_new_function(
      context, "closeBody",
      G_CALLBACK(+[](double id, gpointer held) { scratchHeld(held).route->closeBody(id); }),
      holdScratch(scratch), releaseScratch, G_TYPE_NONE, 1, G_TYPE_DOUBLE));
  jsc_value_object_set_property(native, "scratch", scratch->array.get());
  jsc_value_object_set_property(native, "readFile", readFile.get());
  jsc_value_object_set_property(native, "readBody", readBody.get());
  jsc_value_object_set_property(native, "closeBody", closeBody.get());
}

}  // namespace cabinet::extension
