/*
 * Answers requests for the app's URL scheme with what a ContentHandler returns. handleRequest
 * checks the host and passes path, method and Range to the handler; finishWith then turns the
 * ContentResponse into a WebKit response. Its body comes from bodyStream: text from memory, or a
 * file descriptor moved to the window's start and wrapped in a stream that ends after the window's
 * length. That stream's count of remaining bytes must fall with each read and skip, or the body
 * would run past its range.
 */
#include "cabinet/bridge/bundle_scheme.h"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "cabinet/bridge/app_origin.h"
#include "cabinet/bridge/content_handler.h"
#include "cabinet/glib/object_ptr.h"

// A stream that ends after a given number of bytes of its base stream: the
// scheme reads a response until end of stream, so a byte range needs its end.
G_BEGIN_DECLS
#define CABINET_TYPE_BOUNDED_INPUT_STREAM (cabinet_bounded_input_stream_get_type())
G_DECLARE_FINAL_TYPE(CabinetBoundedInputStream, cabinet_bounded_input_stream, CABINET,
                     BOUNDED_INPUT_STREAM, GFilterInputStream)
G_END_DECLS

struct _CabinetBoundedInputStream {
  GFilterInputStream parent;
  // Bytes of the window not yet read or skipped; it never grows after boundedStream sets it.
  guint64 remaining;
};

G_DEFINE_FINAL_TYPE(CabinetBoundedInputStream, cabinet_bounded_input_stream,
                    G_TYPE_FILTER_INPUT_STREAM)

static gssize cabinet_bounded_input_stream_read(GInputStream* stream, void* buffer, gsize count,
                                                GCancellable* cancellable, GError** error) {
  auto* self = CABINET_BOUNDED_INPUT_STREAM(stream);
  // Zero tells the reader the stream has ended, even if the file goes on. A window of 100 bytes
  // read through a 64-byte buffer gives 64, then 36, then 0.
  if (self->remaining == 0) return 0;
  if (count > self->remaining) count = static_cast<gsize>(self->remaining);
  GInputStream* base = g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(stream));
  gssize read = g_input_stream_read(base, buffer, count, cancellable, error);
  // Only bytes that really arrived count: a short read leaves the rest for the next call, and an
  // error (-1) changes nothing.
  if (read > 0) self->remaining -= static_cast<guint64>(read);
  return read;
}

// The filter class's own skip goes straight to the base stream. Without this override remaining
// would stay too high, and later reads would pass the window's end.
static gssize cabinet_bounded_input_stream_skip(GInputStream* stream, gsize count,
                                                GCancellable* cancellable, GError** error) {
  auto* self = CABINET_BOUNDED_INPUT_STREAM(stream);
  if (count > self->remaining) count = static_cast<gsize>(self->remaining);
  if (count == 0) return 0;
  GInputStream* base = g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(stream));
  gssize skipped = g_input_stream_skip(base, count, cancellable, error);
  if (skipped > 0) self->remaining -= static_cast<guint64>(skipped);
  return skipped;
}

static void cabinet_bounded_input_stream_class_init(CabinetBoundedInputStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = cabinet_bounded_input_stream_read;
  G_INPUT_STREAM_CLASS(klass)->skip = cabinet_bounded_input_stream_skip;
}

static void cabinet_bounded_input_stream_init(CabinetBoundedInputStream* self) {
  // A new stream is empty until boundedStream gives it a length.
  self->remaining = 0;
}

namespace cabinet::bridge {
namespace {

using glib::ObjectPtr;

// The new stream takes its own reference to base and closes it when closed itself, so the caller
// may drop its reference. The caller owns the returned one.
GInputStream* boundedStream(GInputStream* base, guint64 length) {
  auto* stream = static_cast<CabinetBoundedInputStream*>(g_object_new(
      CABINET_TYPE_BOUNDED_INPUT_STREAM, "base-stream", base, "close-base-stream", TRUE, nullptr));
  stream->remaining = length;
  return G_INPUT_STREAM(stream);
}

// The body of a response: the file window, or the small text of an error.
ObjectPtr<GInputStream> bodyStream(ContentResponse& response) {
  if (!response.file) {
    // g_bytes_new copies the text, so the stream stays valid after the response is destroyed.
    glib::Handle<GBytes, g_bytes_unref> bytes(
        g_bytes_new(response.text.data(), response.text.size()));
    return ObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  }
  // Offset 0 skips the seek and reads from where the descriptor stands. A failed seek gives a null
  // stream, which finishWith reports as a request error.
  if (response.offset > 0 &&
      ::lseek(response.file.get(), static_cast<off_t>(response.offset), SEEK_SET) < 0) {
    return nullptr;
  }
  // release() hands the descriptor over and TRUE makes the stream close it; response.file is empty
  // from here on.
  auto fileStream =
      ObjectPtr<GInputStream>::adopt(g_unix_input_stream_new(response.file.release(), TRUE));
  return ObjectPtr<GInputStream>::adopt(boundedStream(fileStream.get(), response.length));
}

// Finishes the request exactly once, on either path: with an error when there is no body stream,
// otherwise with the response.
void finishWith(WebKitURISchemeRequest* request, ContentResponse response) {
  auto stream = bodyStream(response);
  if (!stream) {
    glib::ErrorPtr error;
    g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_FAILED, "cannot read the file");
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto schemeResponse = ObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.length)));
  webkit_uri_scheme_response_set_status(schemeResponse.get(), static_cast<guint>(response.status),
                                        response.reason.c_str());
  // The content type setter gets the bare MIME type: "text/html; charset=utf-8" is cut to
  // "text/html". The parameters can still reach the engine through the headers below.
  std::string mimeType = response.contentType();
  if (auto semicolon = mimeType.find(';'); semicolon != std::string::npos) {
    mimeType.resize(semicolon);
  }
  webkit_uri_scheme_response_set_content_type(schemeResponse.get(), mimeType.c_str());
  // Headers set here replace the response's own type, so Content-Type is among them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  // The scheme response takes ownership of headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(schemeResponse.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, schemeResponse.get());
}

void handleRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handler = *static_cast<const ContentHandler*>(data);
  glib::ErrorPtr error;
  // Parsed encoded, so escapes reach the containment rules as sent.
  glib::Handle<GUri, g_uri_unref> uri(
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, error.out()));
  // A URL that does not parse leaves uri null and takes the same 404 path as a wrong or absent
  // host.
  const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
  if (!host || std::string_view(host) != kAppHost) {
    finishWith(request, notFoundResponse());
    return;
  }
  // host and path point into uri, which has to live until the handler has run. GUri gives an empty
  // string, never null, for a missing path.
  const char* path = g_uri_get_path(uri.get());

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* requestHeaders = webkit_uri_scheme_request_get_http_headers(request);
  const char* range =
      requestHeaders ? soup_message_headers_get_one(requestHeaders, "Range") : nullptr;
  // A missing method counts as GET, and a missing Range header becomes an empty string.
  finishWith(request,
             handler.handle(
                 {.method = method ? method : "GET", .path = path, .range = range ? range : ""}));
}

}  // namespace

void registerBundleScheme(WebKitWebContext* context, const std::filesystem::path& webRoot) {
  const std::string scheme(kAppScheme);
  // The registration owns the ContentHandler: each request borrows it as data, and the lambda
  // deletes it when the registration is released.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), handleRequest, new ContentHandler(webRoot),
      [](gpointer data) { delete static_cast<ContentHandler*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace cabinet::bridge
