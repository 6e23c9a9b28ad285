/*
 * Makes the game's audio follow the application's lifecycle. Each of the four handlers ends in
 * pauseAudio or resumeAudio, which evaluate a statement in the page and, if pausesPageMedia_ is
 * set, suspend or release its media too. A request made without a web view is not kept for later.
 */
#include "web_content_controller.h"

#include "audio_statements.h"

namespace cabinet::app {

void WebContentController::setupAudioLifecycleObservers(NotificationCenter& center) {
  // Expires with the controller, which marks the bare `this` in the callbacks as no longer usable.
  std::weak_ptr<const void> lifetime = lifetime_;
  center.addObserver(lifetime, LifecycleEvent::WillResignActive, [this] { appWillResignActive(); });
  center.addObserver(lifetime, LifecycleEvent::DidEnterBackground,
                     [this] { appDidEnterBackground(); });
  center.addObserver(lifetime, LifecycleEvent::DidBecomeActive, [this] { appDidBecomeActive(); });
  center.addObserver(lifetime, LifecycleEvent::WillEnterForeground,
                     [this] { appWillEnterForeground(); });
}

void WebContentController::appWillResignActive() {
  pauseAudio();
}
void WebContentController::appDidEnterBackground() {
  pauseAudio();
}
void WebContentController::appDidBecomeActive() {
  resumeAudio();
}
void WebContentController::appWillEnterForeground() {
  resumeAudio();
}

void WebContentController::pauseAudio() {
  if (!hasWebView()) return;
  evaluateInWebView(kPauseStatement);
  if (pausesPageMedia_) setPageMediaSuspended(true);
}

void WebContentController::resumeAudio() {
  if (!hasWebView()) return;
  evaluateInWebView(kResumeStatement);
  // The flag must not change between a pause and its resume, or the two calls no longer match.
  if (pausesPageMedia_) setPageMediaSuspended(false);
}

}  // namespace cabinet::app
