#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/share/share_outcome.h"
#include "cabinet/share/share_request.h"
#include "cabinet/webview/pad_navigation.h"
#include "cabinet/webview/screen_style.h"

namespace cabinet::share {

// Cabinet's share sheet: the items, one large button per activity and Cancel,
// light on dark as the shell's other screens, reached by the keyboard and a
// gamepad (B or Escape cancels). Shown as a popover without arrow over the
// middle of a view, or as a modal card of a window of its own over a small
// window. Reports its outcome once, then takes itself down.
// Main thread only.
class ShareSheet : public std::enable_shared_from_this<ShareSheet> {
 public:
  enum class Form { Popover, Sheet };
  using OutcomeHandler = std::function<void(const ShareOutcome&)>;

  static std::shared_ptr<ShareSheet> create(ShareRequest request, OutcomeHandler onOutcome);
  ~ShareSheet();
  ShareSheet(const ShareSheet&) = delete;
  ShareSheet& operator=(const ShareSheet&) = delete;

  // `view` lies inside `window`; the popover points at its middle.
  void presentAsPopover(GtkWidget* view, GtkWindow* window);
  void presentAsSheet(GtkWindow* window);

  Form form() const noexcept { return form_; }
  // The popover or the sheet's window; null once taken down.
  GtkWidget* surface() const noexcept { return surface_; }
  GtkWindow* window() const noexcept { return window_; }
  const ShareRequest& request() const noexcept { return request_; }

  // What a click on an activity's button or on Cancel does. False when the
  // sheet offers no such activity.
  bool clickActivity(std::string_view id);
  void clickCancel();
  // Ends the sheet with an outcome of its own (an observer's verdicts).
  void finishWith(const ShareOutcome& outcome) { finish(outcome); }

 private:
  ShareSheet(ShareRequest request, OutcomeHandler onOutcome);
  GtkWidget* buildContent();
  void startActivity(const std::string& id);
  void dismissed();
  void surfaceDestroyed();
  void finish(const ShareOutcome& outcome);
  void takeDown();

  ShareRequest request_;
  OutcomeHandler onOutcome_;
  Form form_ = Form::Popover;
  GtkWidget* surface_ = nullptr;  // owned by its parent (popover) or by GTK (window)
  GtkWindow* window_ = nullptr;
  std::vector<std::pair<std::string, GtkWidget*>> activityButtons_;
  GtkWidget* cancelButton_ = nullptr;
  std::unique_ptr<webview::ScreenStyle> style_;
  std::unique_ptr<webview::PadNavigation> navigation_;
  bool activityRunning_ = false;
  bool finished_ = false;
  std::shared_ptr<ShareSheet> self_;  // keeps the sheet alive while it is on screen
};

}  // namespace cabinet::share
