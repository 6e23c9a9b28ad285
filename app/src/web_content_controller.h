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
  void setupAudioLifecycleObservers(NotificationCenter& center);

  void appWillResignActive();
  void appDidEnterBackground();
  void appDidBecomeActive();
  void appWillEnterForeground();

  // Evaluates the pause or resume statement; nothing while there is no web view.
  void pauseAudio();
  void resumeAudio();

  virtual bool hasWebView() const = 0;

  // Whether a pause also silences the page's own sound, whatever its engine
  // (cabinet.json "pauseAudioInBackground"); on by default.
  void setPausesPageMedia(bool pauses) { pausesPageMedia_ = pauses; }

 protected:
  // Evaluates a statement in the web view without waiting for it.
  virtual void evaluateInWebView(std::string_view statement) = 0;
  // Pauses or resumes every sound of the page that the shell silenced.
  virtual void setPageMediaSuspended(bool) {}

 private:
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
  bool pausesPageMedia_ = true;
};

}  // namespace cabinet::app
