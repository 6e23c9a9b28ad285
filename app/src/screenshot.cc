/*
 * Takes one picture of a web view and writes it as a PNG, step by step in main-loop callbacks. It
 * waits for the load to finish, counts frames of the window, asks WebKit for a snapshot, then
 * saves it and reports through `done`. The steps share one State. The load and frame callbacks
 * hold it as a plain pointer, valid because the ScreenshotCapture destructor unhooks them; the
 * snapshot callback holds a weak pointer, since it can arrive after the capture is dropped.
 */
#include "screenshot.h"

#include "cabinet/base/object_ptr.h"

namespace cabinet::app {

// Frames the window shows after the page has loaded before the picture is
// taken, so that the game has started drawing.
constexpr int kFramesBeforeCapture = 60;

struct ScreenshotCapture::State : std::enable_shared_from_this<State> {
  glib::ObjectPtr<GtkWindow> window;
  glib::ObjectPtr<WebKitWebView> webView;
  std::filesystem::path file;
  std::function<void(Result<>)> done;
  glib::ObjectPtr<GCancellable> cancellable =
      glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new());
  int frames = 0;
  // This id and `tickCallback` are non-zero only while their callback is connected. The destructor
  // goes by that, so a callback that ends itself has to zero its id.
  gulong loadHandler = 0;
  guint tickCallback = 0;
};

namespace {

using State = ScreenshotCapture::State;

// The window shows nothing but the web view: its visible part is the picture.
void onSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the weak pointer allocated in onTick, so that each return below frees it.
  std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
  glib::ErrorPtr error;
  auto texture = glib::ObjectPtr<GdkTexture>::adopt(
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
  // Locked only after the finish call has collected the result. The strong pointer keeps the State
  // alive even if `done` drops the ScreenshotCapture.
  std::shared_ptr<State> capture = weak->lock();
  if (!capture) return;  // dropped meanwhile
  if (!texture) return capture->done(fail(error ? error->message : "the web view drew nothing"));
  if (!gdk_texture_save_to_png(texture.get(), capture->file.c_str()))
    return capture->done(fail("cannot write " + capture->file.string()));
  capture->done(Result<>());
}

gboolean onTick(GtkWidget*, GdkFrameClock*, gpointer data) {
  auto* capture = static_cast<State*>(data);
  // Ticks 1 to 59 go on waiting; the 60th takes the picture.
  if (++capture->frames < kFramesBeforeCapture) return G_SOURCE_CONTINUE;
  capture->tickCallback = 0;
  webkit_web_view_get_snapshot(capture->webView.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, capture->cancellable.get(),
                               &onSnapshot, new std::weak_ptr<State>(capture->weak_from_this()));
  return G_SOURCE_REMOVE;
}

void startCounting(State* capture) {
  capture->tickCallback =
      gtk_widget_add_tick_callback(GTK_WIDGET(capture->window.get()), &onTick, capture, nullptr);
}

void onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* capture = static_cast<State*>(data);
  g_signal_handler_disconnect(webView, std::exchange(capture->loadHandler, 0));
  startCounting(capture);
}

}  // namespace

ScreenshotCapture::ScreenshotCapture(std::shared_ptr<State> state) : state_(std::move(state)) {}

ScreenshotCapture::~ScreenshotCapture() {
  if (state_->loadHandler) g_signal_handler_disconnect(state_->webView.get(), state_->loadHandler);
  if (state_->tickCallback)
    gtk_widget_remove_tick_callback(GTK_WIDGET(state_->window.get()), state_->tickCallback);
  g_cancellable_cancel(state_->cancellable.get());
}

std::unique_ptr<ScreenshotCapture> saveScreenshotWhenShown(
    GtkWindow* window, WebKitWebView* webView, std::filesystem::path file,
    std::function<void(Result<> saved)> done) {
  auto capture = std::make_shared<State>();
  capture->window = glib::ObjectPtr<GtkWindow>::ref(window);
  capture->webView = glib::ObjectPtr<WebKitWebView>::ref(webView);
  capture->file = std::move(file);
  capture->done = std::move(done);
  // A page that has already loaded sends no further finished event, so counting starts at once. A
  // view without a URI is not loading either, but has no page yet, so it waits for one.
  if (!webkit_web_view_is_loading(webView) && webkit_web_view_get_uri(webView))
    startCounting(capture.get());
  else
    capture->loadHandler =
        g_signal_connect(webView, "load-changed", G_CALLBACK(&onLoadChanged), capture.get());
  return std::make_unique<ScreenshotCapture>(std::move(capture));
}

}  // namespace cabinet::app
