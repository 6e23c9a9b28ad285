/*
 * Saves a GTK window as a PNG after its web page has loaded. A heap-allocated Capture carries the
 * state from the load signal to the frame ticks, and the tick callback owns it from then on. The
 * outcome reaches the caller as a string, empty on success.
 */
#include "screenshot.h"

#include "cabinet/glib/object_ptr.h"

namespace cabinet::app {
namespace {

// Frames the window shows after the page has loaded before the picture is taken,
// so that the game has drawn.
constexpr int kFramesBeforeCapture = 30;

struct Capture {
  glib::ObjectPtr<GtkWindow> window;
  glib::ObjectPtr<WebKitWebView> webView;
  std::filesystem::path file;
  std::function<void(std::string)> done;
  int frames = 0;
};

std::string saveWindow(GtkWindow* window, const std::filesystem::path& file) {
  GtkWidget* widget = GTK_WIDGET(window);
  const int width = gtk_widget_get_width(widget);
  const int height = gtk_widget_get_height(widget);
  // A window that has not been laid out yet has size 0.
  if (width <= 0 || height <= 0) return "the window has no size";
  glib::ObjectPtr<GdkPaintable> paintable =
      glib::ObjectPtr<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
  // Turning the snapshot into a node also frees it, so it needs no release of its own; the node is
  // null if nothing was drawn.
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
  glib::Handle<GskRenderNode, gsk_render_node_unref> node(gtk_snapshot_free_to_node(snapshot));
  if (!node) return "the window drew nothing";
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  if (!renderer) return "the window has no renderer";
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  glib::ObjectPtr<GdkTexture> texture = glib::ObjectPtr<GdkTexture>::adopt(
      gsk_renderer_render_texture(renderer, node.get(), &bounds));
  if (!texture || !gdk_texture_save_to_png(texture.get(), file.c_str()))
    return "cannot write " + file.string();
  return {};
}

gboolean onTick(GtkWidget*, GdkFrameClock*, gpointer data) {
  auto* capture = static_cast<Capture*>(data);
  // The count goes up before the test: ticks 1 to 29 wait, tick 30 takes the picture.
  if (++capture->frames < kFramesBeforeCapture) return G_SOURCE_CONTINUE;
  capture->done(saveWindow(capture->window.get(), capture->file));
  // Removing the callback runs the deleter given in startCounting, so the capture must not be used
  // after this.
  return G_SOURCE_REMOVE;
}

void startCounting(Capture* capture) {
  gtk_widget_add_tick_callback(GTK_WIDGET(capture->window.get()), &onTick, capture,
                               [](gpointer data) { delete static_cast<Capture*>(data); });
}

void onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // A second finished load would start another count on the same Capture, which would then be
  // deleted twice.
  g_signal_handlers_disconnect_by_func(webView, reinterpret_cast<gpointer>(&onLoadChanged), data);
  startCounting(static_cast<Capture*>(data));
}

}  // namespace

void saveScreenshotWhenShown(GtkWindow* window, WebKitWebView* webView, std::filesystem::path file,
                             std::function<void(std::string error)> done) {
  auto* capture =
      new Capture{glib::ObjectPtr<GtkWindow>::ref(window),
                  glib::ObjectPtr<WebKitWebView>::ref(webView), std::move(file), std::move(done)};
  // A page already loaded sends no further finished event, so counting starts at once. A view
  // without a URI has loaded nothing yet and waits for the signal.
  if (!webkit_web_view_is_loading(webView) && webkit_web_view_get_uri(webView)) {
    startCounting(capture);
    return;
  }
  g_signal_connect(webView, "load-changed", G_CALLBACK(&onLoadChanged), capture);
}

}  // namespace cabinet::app
