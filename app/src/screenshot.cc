/*
 * Waits until a page has loaded, counts frames of its window, then takes a snapshot of the web
 * view and writes it as a PNG. One heap-allocated Capture travels as the user data of each
 * callback in turn: saveScreenshotWhenShown makes it, onLoadChanged and onTick borrow it, and
 * onSnapshot frees it. The outcome reaches `done` from the main loop, after
 * saveScreenshotWhenShown has returned.
 */
#include "screenshot.h"

#include "cabinet/base/object_ptr.h"

namespace cabinet::app {
namespace {

// Frames the window shows after the page has loaded before the picture is
// taken, so that the game has started drawing.
constexpr int kFramesBeforeCapture = 60;

struct Capture {
  glib::ObjectPtr<GtkWindow> window;
  glib::ObjectPtr<WebKitWebView> webView;
  std::filesystem::path file;
  std::function<void(Result<>)> done;
  int frames = 0;
};

// The window shows nothing but the web view: its visible part is the picture.
void onSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership, so each return below frees the capture after `done` has been called.
  std::unique_ptr<Capture> capture(static_cast<Capture*>(data));
  glib::ErrorPtr error;
  auto texture = glib::ObjectPtr<GdkTexture>::adopt(
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
  if (!texture) return capture->done(fail(error ? error->message : "the web view drew nothing"));
  if (!gdk_texture_save_to_png(texture.get(), capture->file.c_str()))
    return capture->done(fail("cannot write " + capture->file.string()));
  capture->done(Result<>());
}

gboolean onTick(GtkWidget*, GdkFrameClock*, gpointer data) {
  auto* capture = static_cast<Capture*>(data);
  // Calls 1 to 59 only count; the 60th takes the snapshot, about one second in at 60 frames a
  // second.
  if (++capture->frames < kFramesBeforeCapture) return G_SOURCE_CONTINUE;
  webkit_web_view_get_snapshot(capture->webView.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, &onSnapshot, capture);
  // Ends the callback, since a further tick would use a capture that onSnapshot may have freed.
  return G_SOURCE_REMOVE;
}

void startCounting(Capture* capture) {
  gtk_widget_add_tick_callback(GTK_WIDGET(capture->window.get()), &onTick, capture, nullptr);
}

void onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // Disconnected at the first finished load, so that a later navigation does not start a second
  // count on the same capture.
  g_signal_handlers_disconnect_by_func(webView, reinterpret_cast<gpointer>(&onLoadChanged), data);
  startCounting(static_cast<Capture*>(data));
}

}  // namespace

void saveScreenshotWhenShown(GtkWindow* window, WebKitWebView* webView, std::filesystem::path file,
                             std::function<void(Result<> saved)> done) {
  auto* capture =
      new Capture{glib::ObjectPtr<GtkWindow>::ref(window),
                  glib::ObjectPtr<WebKitWebView>::ref(webView), std::move(file), std::move(done)};
  // A view that was never given a page is not loading either; its null URI tells it from one that
  // has finished, and it waits for the signal.
  if (!webkit_web_view_is_loading(webView) && webkit_web_view_get_uri(webView)) {
    startCounting(capture);
    return;
  }
  g_signal_connect(webView, "load-changed", G_CALLBACK(&onLoadChanged), capture);
}

}  // namespace cabinet::app
