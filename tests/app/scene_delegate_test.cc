#include "scene_delegate.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app_delegate.h"
#include "application_state.h"
#include "audio_statements.h"
#include "notification_center.h"
#include "web_content_controller.h"

namespace cabinet::app {
namespace {

// Everything the fakes did, in order.
using Journal = std::vector<std::string>;

class FakeController final : public WebContentController {
 public:
  explicit FakeController(Journal& journal) : journal_(journal) {}
  bool webView = false;
  std::vector<std::string> evaluated;

  void didMoveToWindow(GtkWindow*) override { journal_.push_back("root moved to window"); }
  GtkWidget* loadViewIfNeeded() override {
    journal_.push_back("view loaded");
    return nullptr;
  }
  bool hasWebView() const override { return webView; }

 protected:
  void evaluateInWebView(std::string_view statement) override { evaluated.emplace_back(statement); }
  void setPageMediaSuspended(bool suspended) override {
    evaluated.emplace_back(suspended ? "media suspended" : "media resumed");
  }

 private:
  Journal& journal_;
};

// A root that is not a main view controller.
class OtherController final : public ViewController {
 public:
  void didMoveToWindow(GtkWindow*) override {}
  GtkWidget* loadViewIfNeeded() override { return nullptr; }
};

class FakeWindow final : public Window {
 public:
  explicit FakeWindow(Journal& journal) : journal_(journal) {}
  void setRootViewController(std::shared_ptr<ViewController> controller) override {
    journal_.push_back("root set");
    root_ = std::move(controller);
    if (root_) {
      root_->didMoveToWindow(nullptr);
      root_->loadViewIfNeeded();
    }
  }
  ViewController* rootViewController() const override { return root_.get(); }
  void makeKeyAndVisible() override { journal_.push_back("visible"); }

 private:
  Journal& journal_;
  std::shared_ptr<ViewController> root_;
};

class FakeScene final : public Scene {
 public:
  FakeScene(Journal& journal, bool windowScene) : journal_(journal), windowScene_(windowScene) {}
  bool makesWindow = true;
  bool isWindowScene() const override { return windowScene_; }
  std::shared_ptr<Window> makeWindow() override {
    journal_.push_back("window made");
    return makesWindow ? std::make_shared<FakeWindow>(journal_) : nullptr;
  }

 private:
  Journal& journal_;
  bool windowScene_;
};

class FakeEvents final : public SceneEvents {
 public:
  explicit FakeEvents(Journal& journal) : journal_(journal) {}
  std::vector<std::vector<std::string>> urlSets;
  std::vector<UserActivity> activities;
  std::vector<std::string> sessions;

  void sceneWillConnect(Scene&, const SceneSession& session,
                        const SceneConnectionOptions& options) override {
    journal_.push_back("connection forwarded");
    sessions.push_back(session.persistentIdentifier);
    std::vector<std::string> urls;
    for (const auto& context : options.urlContexts) urls.push_back(context.url);
    urlSets.push_back(urls);
  }
  void openUrlContexts(Scene&, const std::vector<UrlContext>& contexts) override {
    std::vector<std::string> urls;
    for (const auto& context : contexts) urls.push_back(context.url);
    urlSets.push_back(urls);
  }
  void continueUserActivity(Scene&, const UserActivity& activity) override {
    activities.push_back(activity);
  }

 private:
  Journal& journal_;
};

class SceneDelegateTest : public ::testing::Test {
 protected:
  std::shared_ptr<ViewController> makeRoot() {
    auto controller = std::make_shared<FakeController>(journal);
    controllers.push_back(controller);
    return controller;
  }
  SceneDelegate makeDelegate() {
    return SceneDelegate(events, [this] { return makeRoot(); });
  }
  int count(const FakeController& controller, std::string_view statement) const {
    return static_cast<int>(
        std::count(controller.evaluated.begin(), controller.evaluated.end(), statement));
  }

  Journal journal;
  FakeEvents events{journal};
  std::vector<std::shared_ptr<FakeController>> controllers;
  const SceneSession session{"scene-1", "application"};
};

TEST_F(SceneDelegateTest, WindowSceneGetsWindowRootAndThenForwarding) {
  FakeScene scene(journal, true);
  SceneDelegate delegate = makeDelegate();
  delegate.sceneWillConnect(scene, session, {{{"cabinet-demo://a"}, {"cabinet-demo://b"}}, {}});
  EXPECT_EQ(journal, (Journal{"window made", "root set", "root moved to window", "view loaded",
                              "visible", "connection forwarded"}));
  ASSERT_TRUE(delegate.window);
  EXPECT_EQ(delegate.window->rootViewController(), controllers.at(0).get());
  EXPECT_EQ(events.sessions, std::vector<std::string>{"scene-1"});
  EXPECT_EQ(events.urlSets.at(0),
            (std::vector<std::string>{"cabinet-demo://a", "cabinet-demo://b"}));
}

TEST_F(SceneDelegateTest, NonWindowSceneGetsNoWindowAndNoForwarding) {
  FakeScene scene(journal, false);
  SceneDelegate delegate = makeDelegate();
  delegate.sceneWillConnect(scene, session, {});
  EXPECT_FALSE(delegate.window);
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(controllers.empty());
}

TEST_F(SceneDelegateTest, NoWindowMadeStillForwards) {
  FakeScene scene(journal, true);
  scene.makesWindow = false;
  SceneDelegate delegate = makeDelegate();
  delegate.sceneWillConnect(scene, session, {});
  EXPECT_EQ(journal, (Journal{"window made", "connection forwarded"}));
  EXPECT_TRUE(controllers.empty());
}

TEST_F(SceneDelegateTest, UrlSetsAndActivitiesForwardedUnchanged) {
  FakeScene scene(journal, true);
  SceneDelegate delegate = makeDelegate();
  delegate.openUrlContexts(scene, {{"x-a://1"}, {"x-a://1"}, {"https://b/"}});
  delegate.openUrlContexts(scene, {});
  delegate.continueUserActivity(scene, {"browse", "https://example.com/level"});
  EXPECT_EQ(events.urlSets,
            (std::vector<std::vector<std::string>>{{"x-a://1", "x-a://1", "https://b/"}, {}}));
  ASSERT_EQ(events.activities.size(), 1u);
  EXPECT_EQ(events.activities[0].activityType, "browse");
  EXPECT_EQ(events.activities[0].webpageUrl, "https://example.com/level");
}

TEST_F(SceneDelegateTest, TransitionsBeforeAWebViewEvaluateNothing) {
  FakeScene scene(journal, true);
  SceneDelegate unconnected = makeDelegate();
  unconnected.sceneWillResignActive(scene);  // no window yet

  SceneDelegate delegate = makeDelegate();
  delegate.sceneWillConnect(scene, session, {});
  delegate.sceneWillResignActive(scene);
  delegate.sceneDidBecomeActive(scene);
  EXPECT_TRUE(controllers.at(0)->evaluated.empty());
}

TEST_F(SceneDelegateTest, RootOfAnotherKindEvaluatesNothing) {
  FakeScene scene(journal, true);
  SceneDelegate delegate(events, [] { return std::make_shared<OtherController>(); });
  delegate.sceneWillConnect(scene, session, {});
  delegate.sceneDidEnterBackground(scene);  // must not crash or cast wrongly
  delegate.window->setRootViewController(nullptr);
  delegate.sceneDidEnterBackground(scene);
}

TEST_F(SceneDelegateTest, EveryTransitionEvaluatesItsStatementEveryTime) {
  FakeScene scene(journal, true);
  SceneDelegate delegate = makeDelegate();
  delegate.sceneWillConnect(scene, session, {});
  controllers.at(0)->webView = true;
  delegate.sceneWillResignActive(scene);
  delegate.sceneWillResignActive(scene);
  delegate.sceneDidEnterBackground(scene);
  delegate.sceneWillEnterForeground(scene);
  delegate.sceneDidBecomeActive(scene);
  const std::string pause(kPauseStatement), resume(kResumeStatement);
  EXPECT_EQ(controllers.at(0)->evaluated,
            (std::vector<std::string>{pause, "media suspended", pause, "media suspended", pause,
                                      "media suspended", resume, "media resumed", resume,
                                      "media resumed"}));
}

// "pauseAudioInBackground": false leaves the page's sound alone; the
// statements still reach a game's own audio engine.
TEST_F(SceneDelegateTest, PageMediaLeftPlayingWhenTheGameAsks) {
  FakeScene scene(journal, true);
  SceneDelegate delegate = makeDelegate();
  delegate.sceneWillConnect(scene, session, {});
  controllers.at(0)->webView = true;
  controllers.at(0)->setPausesPageMedia(false);
  delegate.sceneDidEnterBackground(scene);
  delegate.sceneWillEnterForeground(scene);
  EXPECT_EQ(
      controllers.at(0)->evaluated,
      (std::vector<std::string>{std::string(kPauseStatement), std::string(kResumeStatement)}));
}

TEST_F(SceneDelegateTest, NotificationsBeforeAWebViewEvaluateNothing) {
  NotificationCenter center;
  FakeController controller(journal);
  controller.setupAudioLifecycleObservers(center);
  for (LifecycleEvent event :
       {LifecycleEvent::WillResignActive, LifecycleEvent::DidEnterBackground,
        LifecycleEvent::WillEnterForeground, LifecycleEvent::DidBecomeActive})
    center.post(event);
  EXPECT_TRUE(controller.evaluated.empty());
}

// One move to the background and back, as the shell wires it: the scene's
// callbacks and the application's notifications each evaluate their statement.
TEST_F(SceneDelegateTest, BackgroundRoundTripIsNotDeduplicated) {
  NotificationCenter center;
  ApplicationState application(center);
  std::vector<std::unique_ptr<FakeScene>> scenes;
  std::vector<SceneDelegate> delegates;
  for (int i = 0; i < 2; ++i) {
    scenes.push_back(std::make_unique<FakeScene>(journal, true));
    delegates.push_back(makeDelegate());
    delegates.back().sceneWillConnect(*scenes.back(), session, {});
    controllers.back()->webView = true;
    controllers.back()->setupAudioLifecycleObservers(center);
  }
  auto move = [&](std::size_t i, ActivityState from, ActivityState to) {
    for (LifecycleEvent event : transitionsBetween(from, to))
      delegates[i].sceneTransition(*scenes[i], event);
    application.windowChanged(scenes[i].get(), to);
  };
  const ActivityState active{true, true}, inactive{false, true}, background{false, false};
  move(0, {}, active);
  move(1, {}, inactive);
  for (auto& controller : controllers) controller->evaluated.clear();

  move(0, active, background);
  move(1, inactive, background);
  // Scene 0: its two callbacks, plus will-resign-active posted as it left;
  // both scenes then get did-enter-background once the last window has gone.
  EXPECT_EQ(count(*controllers[0], kPauseStatement), 2 + 2);
  EXPECT_EQ(count(*controllers[1], kPauseStatement), 1 + 2);
  EXPECT_EQ(count(*controllers[0], kResumeStatement), 0);

  for (auto& controller : controllers) controller->evaluated.clear();
  move(0, background, active);
  EXPECT_EQ(count(*controllers[0], kResumeStatement), 2 + 2);
  EXPECT_EQ(count(*controllers[1], kResumeStatement), 2);
}

TEST(SceneConfiguration, DefaultConfigurationWithTheSessionsRole) {
  SceneConfiguration configuration = configurationForConnecting({"scene-7", "application"});
  EXPECT_EQ(configuration.name, "Default Configuration");
  EXPECT_EQ(configuration.role, "application");
}

}  // namespace
}  // namespace cabinet::app
