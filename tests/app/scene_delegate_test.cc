/*
 * Tests how a scene delegate builds a window for its scene and passes URLs and lifecycle
 * transitions on to the game's page. Fakes replace the scene, window and controller, so no GTK
 * window or web view is needed; they write what happens to one shared journal, which is how the
 * tests check order across objects. On connecting, the delegate gets a window from the scene and a
 * root controller from the factory, and later calls reach the page through that window. The final
 * scene delegate test adds the application-wide notifications as a second route to the same pages.
 */
#include "scene_delegate.h"

#include <gtest/gtest.h>

#include "app_delegate.h"
#include "application_state.h"
#include "audio_statements.h"
#include "notification_center.h"
#include "web_content_controller.h"

namespace cabinet::app {
namespace {

// Everything the fakes did, in order.
using Journal = std::vector<std::string>;

// Replaces the steps that would touch a real web view and records them. The choice of statement
// and the observer setup are inherited, so the tests exercise the real base class.
class FakeController final : public WebContentController {
 public:
  explicit FakeController(Journal& journal) : journal_(journal) {}
  // A test sets this to true after connecting to act as if the page's web view existed; until
  // then, transitions must leave `evaluated` empty.
  bool webView = false;
  std::vector<std::string> evaluated;

  void didMoveToWindow(GtkWindow*) override { journal_.push_back("root moved to window"); }
  GtkWidget* loadViewIfNeeded() override {
    journal_.push_back("view loaded");
    // There is no widget to return, and FakeWindow ignores the result.
    return nullptr;
  }
  bool hasWebView() const override { return webView; }
  void openUrls(const std::vector<std::string>& urls) override {
    journal_.push_back("urls opened");
    urlSets.push_back(urls);
  }
  std::vector<std::vector<std::string>> urlSets;

 protected:
  void evaluateInWebView(std::string_view statement) override { evaluated.emplace_back(statement); }
  // Goes to the same list as the statements, so a test can see that the media change follows its
  // statement.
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
  void openUrls(const std::vector<std::string>&) override {}
};

class FakeWindow final : public Window {
 public:
  explicit FakeWindow(Journal& journal) : journal_(journal) {}
  void setRootViewController(std::shared_ptr<ViewController> controller) override {
    journal_.push_back("root set");
    root_ = std::move(controller);
    // A null controller clears the root, as one test below does, and then there is nothing to
    // notify.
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
  explicit FakeScene(Journal& journal) : journal_(journal) {}
  std::shared_ptr<Window> makeWindow() override {
    journal_.push_back("window made");
    return std::make_shared<FakeWindow>(journal_);
  }

 private:
  Journal& journal_;
};

class SceneDelegateTest : public ::testing::Test {
 protected:
  // The delegate receives a plain ViewController, so the fixture keeps its own typed pointer for
  // the tests to inspect. Controllers are listed in the order they were made, which lets a test
  // find the one for a given scene by index.
  std::shared_ptr<ViewController> makeRoot() {
    auto controller = std::make_shared<FakeController>(journal);
    controllers.push_back(controller);
    return controller;
  }
  SceneDelegate makeDelegate() {
    // The factory captures the fixture, so a delegate must not outlive it; the tests keep theirs
    // as locals of the test body.
    return SceneDelegate([this] { return makeRoot(); });
  }

  // Declared before `controllers` and so destroyed after them, because each fake holds a reference
  // to it.
  Journal journal;
  std::vector<std::shared_ptr<FakeController>> controllers;
};

TEST_F(SceneDelegateTest, ConnectionBuildsTheWindowThenOpensItsUrlsInTheGame) {
  FakeScene scene(journal);
  SceneDelegate delegate = makeDelegate();
  // The first list holds URL contexts and the second user activities. Their URLs arrive in one
  // call, contexts first, and not before the window is visible.
  delegate.sceneWillConnect(
      scene, {{{"cabinet-demo://a"}, {"cabinet-demo://b"}}, {{"browsing-web", "https://c/"}}});
  EXPECT_EQ(journal, (Journal{"window made", "root set", "root moved to window", "view loaded",
                              "visible", "urls opened"}));
  ASSERT_TRUE(delegate.window);
  EXPECT_EQ(delegate.window->rootViewController(), controllers.at(0).get());
  EXPECT_EQ(controllers.at(0)->urlSets,
            (std::vector<std::vector<std::string>>{
                {"cabinet-demo://a", "cabinet-demo://b", "https://c/"}}));
}

TEST_F(SceneDelegateTest, ConnectionWithoutUrlsOpensNone) {
  FakeScene scene(journal);
  SceneDelegate delegate = makeDelegate();
  delegate.sceneWillConnect(scene, {});
  // No "urls opened" at the end: an empty list must not reach the controller as a call.
  EXPECT_EQ(journal,
            (Journal{"window made", "root set", "root moved to window", "view loaded", "visible"}));
  EXPECT_TRUE(controllers.at(0)->urlSets.empty());
}

TEST_F(SceneDelegateTest, UrlSetsAndActivitiesReachTheGameUnchanged) {
  FakeScene scene(journal);
  SceneDelegate delegate = makeDelegate();
  delegate.sceneWillConnect(scene, {});
  // Four calls give two sets. Repeated URLs in a set are kept, while an empty set and an activity
  // without a URL are not passed on.
  delegate.openUrlContexts(scene, {{"x-a://1"}, {"x-a://1"}, {"https://b/"}});
  delegate.openUrlContexts(scene, {});
  delegate.continueUserActivity(scene, {"browse", "https://example.com/level"});
  delegate.continueUserActivity(scene, {"resume-level", std::nullopt});
  EXPECT_EQ(controllers.at(0)->urlSets,
            (std::vector<std::vector<std::string>>{{"x-a://1", "x-a://1", "https://b/"},
                                                   {"https://example.com/level"}}));
}

TEST_F(SceneDelegateTest, UrlsBeforeTheSceneConnectsOpenNothing) {
  FakeScene scene(journal);
  SceneDelegate delegate = makeDelegate();
  delegate.openUrlContexts(scene, {{"x-a://1"}});
  // The journal is shared by all the fakes, so its being empty also shows that no window was made
  // early to take the URLs.
  EXPECT_TRUE(journal.empty());
}

TEST_F(SceneDelegateTest, TransitionsBeforeAWebViewEvaluateNothing) {
  FakeScene scene(journal);
  SceneDelegate unconnected = makeDelegate();
  unconnected.sceneWillResignActive(scene);  // no window yet

  SceneDelegate delegate = makeDelegate();
  delegate.sceneWillConnect(scene, {});
  // Here the window and its controller exist, but the controller has no web view yet.
  delegate.sceneWillResignActive(scene);
  delegate.sceneDidBecomeActive(scene);
  EXPECT_TRUE(controllers.at(0)->evaluated.empty());
}

TEST_F(SceneDelegateTest, RootOfAnotherKindEvaluatesNothing) {
  FakeScene scene(journal);
  SceneDelegate delegate([] { return std::make_shared<OtherController>(); });
  delegate.sceneWillConnect(scene, {});
  delegate.sceneDidEnterBackground(scene);  // must not crash or cast wrongly
  // The window remains but has no root at all, a different case from having no window or a root of
  // another kind. There is nothing to compare; the test passes by getting through the call.
  delegate.window->setRootViewController(nullptr);
  delegate.sceneDidEnterBackground(scene);
}

TEST_F(SceneDelegateTest, EveryTransitionEvaluatesItsStatementEveryTime) {
  FakeScene scene(journal);
  SceneDelegate delegate = makeDelegate();
  delegate.sceneWillConnect(scene, {});
  controllers.at(0)->webView = true;
  // The repeated call must not be dropped. Three transitions away give three pauses and two
  // transitions back give two resumes, each followed by its media entry, so ten entries in all.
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
  FakeScene scene(journal);
  SceneDelegate delegate = makeDelegate();
  delegate.sceneWillConnect(scene, {});
  controllers.at(0)->webView = true;
  // Set before the first transition. With page media left alone, the two transitions give two
  // entries where they would otherwise give four.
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
  // No delegate or window takes part, so this covers the notification route by itself.
  controller.setupAudioLifecycleObservers(center);
  for (LifecycleEvent event :
       {LifecycleEvent::WillResignActive, LifecycleEvent::DidEnterBackground,
        LifecycleEvent::WillEnterForeground, LifecycleEvent::DidBecomeActive})
    center.post(event);
  EXPECT_TRUE(controller.evaluated.empty());
}

// One move to the background and back, as the shell wires it, and what each
// page receives: the scene's callbacks and the application's notifications
// each send their statement, none deduplicated (engine.app.lifecycle sees the
// same four on a real page).
TEST_F(SceneDelegateTest, EachPageReceivesEveryStatementOfARoundTrip) {
  NotificationCenter center;
  ApplicationState application(center);
  // Held by pointer so that a scene's address stays the same as the vector grows; the application
  // below uses it as the window's identity.
  std::vector<std::unique_ptr<FakeScene>> scenes;
  std::vector<SceneDelegate> delegates;
  for (int i = 0; i < 2; ++i) {
    scenes.push_back(std::make_unique<FakeScene>(journal));
    delegates.push_back(makeDelegate());
    delegates.back().sceneWillConnect(*scenes.back(), {});
    controllers.back()->webView = true;
    controllers.back()->setupAudioLifecycleObservers(center);
  }
  // One window's change as the shell passes it on: the scene's own callbacks first, then the
  // application, whose notifications can reach both pages.
  auto move = [&](std::size_t i, ActivityState from, ActivityState to) {
    for (LifecycleEvent event : transitionsBetween(from, to))
      delegates[i].sceneTransition(*scenes[i], event);
    application.windowChanged(scenes[i].get(), to);
  };
  // `times` statements of one kind, each with the page's own sound following it.
  auto received = [](int times, bool pause) {
    std::vector<std::string> page;
    for (int i = 0; i < times; ++i) {
      page.emplace_back(pause ? kPauseStatement : kResumeStatement);
      page.emplace_back(pause ? "media suspended" : "media resumed");
    }
    return page;
  };
  const ActivityState active{true, true}, inactive{false, true}, background{false, false};
  // These two moves set the starting states, one scene active and one inactive. What they send is
  // cleared before counting begins.
  move(0, {}, active);
  move(1, {}, inactive);
  for (auto& controller : controllers) controller->evaluated.clear();

  move(0, active, background);
  move(1, inactive, background);
  // Scene 0: its resign-active and background callbacks, then the
  // application's will-resign-active as its last active window left; both
  // pages then get did-enter-background once no window is on screen.
  EXPECT_EQ(controllers[0]->evaluated, received(2 + 1 + 1, true));
  // Scene 1 was already inactive, so its own callbacks give one statement and the application's
  // notifications the other two. Three statements with their media entries make six entries.
  EXPECT_EQ(controllers[1]->evaluated, received(1 + 1 + 1, true));

  for (auto& controller : controllers) controller->evaluated.clear();
  move(0, background, active);
  // Scene 0: its foreground and become-active callbacks; both pages: the
  // application's will-enter-foreground and did-become-active.
  EXPECT_EQ(controllers[0]->evaluated, received(2 + 2, false));
  // Scene 1 stays in the background and has no callback of its own, yet its page gets both
  // application notifications.
  EXPECT_EQ(controllers[1]->evaluated, received(2, false));
}

TEST(SceneConfiguration, DefaultConfigurationWithTheSessionsRole) {
  // The role is taken from the connecting session, while the name does not depend on it here.
  SceneConfiguration configuration = configurationForConnecting({"application"});
  EXPECT_EQ(configuration.name, "Default Configuration");
  EXPECT_EQ(configuration.role, "application");
}

}  // namespace
}  // namespace cabinet::app
