/*
 * Runs the game as a GtkApplication and turns that application's signals into scenes. run()
 * connects the handlers and enters the main loop; startup brings up the shell's server, after
 * which activate, open and the user activity action either reach the scene in front or connect a
 * new one. Each scene lives in a SceneRecord, which moves from scenes_ to closing_ when its window
 * is removed and is freed later from the main loop. serving_ gates the three requests, and
 * exitStatus_ collects failures from the callbacks for run() to answer.
 */
#include "app_delegate.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>

#include "gtk_scene.h"
#include "main_view_controller.h"
#include "process_wide_state.h"
#include "screenshot.h"
#include "shell.h"
#include "window_lifecycle_watcher.h"

namespace cabinet::app {

// One connected window and the objects that serve it. Members are destroyed in reverse order, so
// the watcher, whose callback uses the delegate and the scene, goes before both. Records are held
// by unique_ptr because that callback and applicationState_ work with the record's address, which
// must not change when scenes_ grows.
struct AppDelegate::SceneRecord {
  SceneConfiguration configuration;
  std::unique_ptr<GtkScene> scene;
  std::unique_ptr<SceneDelegate> delegate;
  std::unique_ptr<WindowLifecycleWatcher> watcher;
  GtkWindow* window = nullptr;
};

AppDelegate::AppDelegate(Shell& shell)
    : shell_(shell),
      configuration_(shell.configuration()),
      applicationState_(shell.notifications()) {}

// application_ is still null when run() was never called, and then there is nothing to undo.
AppDelegate::~AppDelegate() {
  // The application may outlive the delegate: nothing of it may call back here.
  if (!application_) return;
  GApplication* app = G_APPLICATION(application_.get());
  g_signal_handlers_disconnect_by_data(app, this);
  if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app), kUserActivityAction))
    g_signal_handlers_disconnect_by_data(action, this);
  g_action_map_remove_action(G_ACTION_MAP(app), kUserActivityAction);
}

int AppDelegate::run(const char* programName) {
  // With this flag GApplication emits open when arguments follow the program name, and activate
  // when none do.
  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  // A screenshot run must draw its own window, never hand over to a running game.
  if (configuration_.screenshot) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  application_ = glib::ObjectPtr<GtkApplication>::adopt(
      gtk_application_new(configuration_.appId.c_str(), flags));
  GApplication* app = G_APPLICATION(application_.get());
  g_signal_connect(app, "startup", G_CALLBACK(&AppDelegate::onStartup), this);
  g_signal_connect(app, "shutdown", G_CALLBACK(&AppDelegate::onShutdown), this);
  g_signal_connect(app, "activate", G_CALLBACK(&AppDelegate::onActivate), this);
  g_signal_connect(app, "open", G_CALLBACK(&AppDelegate::onOpen), this);
  g_signal_connect(app, "window-removed", G_CALLBACK(&AppDelegate::onWindowRemoved), this);

  // The action's parameter is a pair of strings; this type and the format string in
  // onUserActivity() must change together.
  glib::ObjectPtr<GSimpleAction> action = glib::ObjectPtr<GSimpleAction>::adopt(
      g_simple_action_new(kUserActivityAction, G_VARIANT_TYPE("(ss)")));
  g_signal_connect(action.get(), "activate", G_CALLBACK(&AppDelegate::onUserActivity), this);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));

  // GApplication sees only the deep links: the shell's own options are parsed already.
  std::vector<std::string> urls = configuration_.urls;
  // The argument vector borrows the characters of the local urls copy, so that copy must stay
  // untouched until g_application_run() returns. The closing null is not counted: two URLs make
  // four entries and an argc of 3.
  std::vector<char*> argv{const_cast<char*>(programName)};
  for (std::string& url : urls) argv.push_back(url.data());
  argv.push_back(nullptr);
  const int status = g_application_run(app, static_cast<int>(argv.size() - 1), argv.data());
  // After a quit, as opposed to a closed window, records may still be here. They and the capture
  // are dropped while application_ still exists.
  screenshot_.reset();
  scenes_.clear();
  closing_.clear();
  // Catches a window closed before the capture or its timeout reported. A failed server start
  // leaves serving_ false and has printed its own message already.
  if (serving_ && configuration_.screenshot && !screenshotFinished_) {
    std::cerr << "cabinet: screenshot failed: the game closed before it was taken\n";
    exitStatus_ = 1;
  }
  return exitStatus_ != 0 ? exitStatus_ : status;
}

void AppDelegate::onStartup(GApplication*, gpointer self) {
  static_cast<AppDelegate*>(self)->applicationDidFinishLaunching();
}

void AppDelegate::applicationDidFinishLaunching() {
  // Bound before any page loads: a port held by another program must never
  // put what it serves in the game's place.
  const Result<> started = shell_.serve();
  if (!started) {
    std::cerr << "cabinet: cannot serve the game at http://127.0.0.1:" << configuration_.port
              << ": " << started.error().message << "\n";
    exitStatus_ = 1;
    // GApplication may still emit activate or open for this start after the quit. Because serving_
    // stays false, those handlers return at once and no window opens.
    g_application_quit(G_APPLICATION(application_.get()));
    return;
  }
  serving_ = true;
}

void AppDelegate::onShutdown(GApplication*, gpointer data) {
  auto* self = static_cast<AppDelegate*>(data);
  // A cookie of 0 means that no inhibitor is held, either because no scene connected or because
  // the session granted none.
  if (self->inhibitCookie_)
    gtk_application_uninhibit(self->application_.get(), self->inhibitCookie_);
  self->inhibitCookie_ = 0;
}

void AppDelegate::onWindowRemoved(GtkApplication*, GtkWindow* window, gpointer data) {
  auto* self = static_cast<AppDelegate*>(data);
  auto it = std::find_if(self->scenes_.begin(), self->scenes_.end(),
                         [window](const auto& record) { return record->window == window; });
  if (it != self->scenes_.end()) self->sceneClosed(it->get());
}

// A second start without links arrives here in the process already running, so it raises the
// existing window instead of opening the game twice.
void AppDelegate::onActivate(GApplication*, gpointer data) {
  auto* self = static_cast<AppDelegate*>(data);
  if (!self->serving_) return;
  if (SceneRecord* front = self->frontScene()) {
    gtk_window_present(front->window);
    return;
  }
  self->connectScene({});
}

void AppDelegate::onOpen(GApplication*, GFile** files, int count, const char*, gpointer data) {
  auto* self = static_cast<AppDelegate*>(data);
  if (!self->serving_) return;
  std::vector<UrlContext> contexts;
  for (int i = 0; i < count; ++i) {
    glib::CharPtr uri(g_file_get_uri(files[i]));
    if (uri) contexts.push_back({uri.get()});
  }
  // Links for a running game go straight to its front scene. Links that start the game travel in
  // the connection options, so the new scene gets them in sceneWillConnect().
  if (SceneRecord* front = self->frontScene()) {
    front->delegate->openUrlContexts(*front->scene, contexts);
    return;
  }
  self->connectScene({.urlContexts = std::move(contexts), .userActivities = {}});
}

void AppDelegate::onUserActivity(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* self = static_cast<AppDelegate*>(data);
  if (!self->serving_) return;
  const char* type = nullptr;
  const char* url = nullptr;
  // The & in the format lends pointers into parameter instead of copying: they must not be freed
  // and last only as long as parameter does. An empty second string means no URL and becomes
  // nullopt.
  g_variant_get(parameter, "(&s&s)", &type, &url);
  UserActivity activity{type, *url ? std::optional<std::string>(url) : std::nullopt};
  if (SceneRecord* front = self->frontScene()) {
    front->delegate->continueUserActivity(*front->scene, activity);
    return;
  }
  self->connectScene({.urlContexts = {}, .userActivities = {std::move(activity)}});
}

AppDelegate::SceneRecord& AppDelegate::connectScene(const SceneConnectionOptions& options) {
  auto record = std::make_unique<SceneRecord>();
  ++sceneCount_;
  record->configuration = configurationForConnecting({"application"});
  record->scene = std::make_unique<GtkScene>(
      application_.get(),
      WindowOptions{configuration_.title, !configuration_.windowed, configuration_.windowWidth,
                    configuration_.windowHeight, configuration_.resizable});
  record->delegate =
      std::make_unique<SceneDelegate>([this] { return shell_.makeViewController(); });
  SceneRecord& scene = *record;
  scenes_.push_back(std::move(record));

  // The order matters: the window is asked for once the delegate has connected the scene, and the
  // watcher needs that window. Until it is set, frontScene() passes this record over.
  scene.delegate->sceneWillConnect(*scene.scene, options);
  scene.window = scene.scene->gtkWindow();

  scene.watcher = std::make_unique<WindowLifecycleWatcher>(
      scene.window, [this, record = &scene](ActivityState from, ActivityState to) {
        // One change of window state can stand for several lifecycle steps. The scene's delegate
        // gets each of them before the application's overall state is updated.
        for (LifecycleEvent event : transitionsBetween(from, to))
          record->delegate->sceneTransition(*record->scene, event);
        applicationState_.windowChanged(record, to);
      });
  // sceneCount_ is not lowered when a scene closes, so this holds for the first scene of the
  // process alone.
  if (sceneCount_ == 1) {
    // Keeps the screen from dimming; without a session offering an inhibitor
    // the game simply runs without one. On Wayland the inhibitor is the
    // window's: asked without one, GTK complains on every start.
    inhibitCookie_ = gtk_application_inhibit(application_.get(), scene.window,
                                             GTK_APPLICATION_INHIBIT_IDLE, "Playing a game");
    useIconOnceCommitted(scene);
  }
  if (configuration_.screenshot && sceneCount_ == 1) takeScreenshot(scene);
  return scene;
}

// The default icon is the process's: only the game the process was started for sets it.
void AppDelegate::useIconOnceCommitted(SceneRecord& record) {
  // Call it after sceneWillConnect(), since it reaches the web view through the delegate's window.
  ProcessWideState* process = shell_.process();
  if (!process) return;
  auto* controller =
      dynamic_cast<MainViewController*>(record.delegate->window->rootViewController());
  process->useGameIconOnceCommitted(controller ? controller->webView() : nullptr);
}

// Picks the active window, or the oldest one when none is active. With three windows and the
// second active, front becomes the first, then the second, and the third leaves it alone. Null
// means that no scene has a window yet.
AppDelegate::SceneRecord* AppDelegate::frontScene() {
  SceneRecord* front = nullptr;
  for (auto& record : scenes_) {
    if (!record->window) continue;
    if (!front || gtk_window_is_active(record->window)) front = record.get();
  }
  return front;
}

void AppDelegate::sceneClosed(SceneRecord* record) {
  auto it = std::find_if(scenes_.begin(), scenes_.end(),
                         [record](const auto& r) { return r.get() == record; });
  if (it == scenes_.end()) return;
  // Taken out of scenes_ before applicationState_ is told, so that code run by the resulting
  // notifications cannot get this record from frontScene().
  std::unique_ptr<SceneRecord> closing = std::move(*it);
  scenes_.erase(it);
  applicationState_.windowRemoved(closing.get());
  // A game that stopped for good ends the shell with a failure.
  if (closing->delegate && closing->delegate->window) {
    auto* controller =
        dynamic_cast<MainViewController*>(closing->delegate->window->rootViewController());
    if (controller && controller->pageGaveUp()) exitStatus_ = 1;
  }
  // The watcher goes now, not with the rest of the record, so it cannot report a window that
  // applicationState_ was just told is gone.
  closing->watcher.reset();
  // The window is still being taken down: let its controller go once that is over.
  closing_.push_back(std::move(closing));
  shell_.later([this] { closing_.clear(); });
}

void AppDelegate::takeScreenshot(SceneRecord& record) {
  auto* controller =
      dynamic_cast<MainViewController*>(record.delegate->window->rootViewController());
  if (!controller || !controller->webView()) {
    std::cerr << "cabinet: no web view to take a screenshot of\n";
    exitStatus_ = 1;
    g_application_quit(G_APPLICATION(application_.get()));
    return;
  }
  screenshot_ =
      saveScreenshotWhenShown(record.window, controller->webView(), *configuration_.screenshot,
                              [this](Result<> saved) { screenshotFinished(std::move(saved)); });
  // A page that never shows must not keep a headless run waiting for ever.
  shell_.later([this] { screenshotFinished(fail("the page did not show in time")); },
               kScreenshotTimeout);
}

// Reached from the capture and from the 45-second timer, whichever comes first; the first call
// settles the outcome and later ones return. A picture saved after 3 seconds is therefore not
// turned into a failure when the timer fires.
void AppDelegate::screenshotFinished(Result<> saved) {
  if (screenshotFinished_) return;
  screenshotFinished_ = true;
  if (!saved.ok()) {
    std::cerr << "cabinet: screenshot failed: " << saved.error().message << "\n";
    exitStatus_ = 1;
  }
  g_application_quit(G_APPLICATION(application_.get()));
}

}  // namespace cabinet::app
