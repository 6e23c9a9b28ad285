#pragma once

#include <memory>
#include <string_view>

#include "notification_center.h"
#include "scene.h"

namespace cabinet::app {

// The part of the main view controller that needs no web engine: the game's
// audio follows the application's lifecycle notifications.
class WebContentController : public ViewController {
 public:
  // Observes the four application notifications for the life of this controller.
  void setupAudioLifecycleObservers(
      NotificationCenter& center = NotificationCenter::defaultCenter());

  void appWillResignActive();
  void appDidEnterBackground();
  void appDidBecomeActive();
  void appWillEnterForeground();

  // Evaluates the pause or resume statement; nothing while there is no web view.
  void pauseAudio();
  void resumeAudio();

  virtual bool hasWebView() const = 0;

 protected:
  // Evaluates a statement in the web view without waiting for it.
  virtual void evaluateInWebView(std::string_view statement) = 0;

 private:
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace cabinet::app
