#include "cabinet/webview/pad_actions.h"

#include <linux/input-event-codes.h>

namespace cabinet::webview {

PadAction padButtonAction(std::uint16_t button) {
  switch (button) {
    case BTN_SOUTH:  // A on most pads, the cross on others
    case BTN_START:
      return PadAction::Choose;
    case BTN_EAST:  // B, or the circle
      return PadAction::Cancel;
    case BTN_DPAD_LEFT:
    case BTN_DPAD_UP:
      return PadAction::Previous;
    case BTN_DPAD_RIGHT:
    case BTN_DPAD_DOWN:
      return PadAction::Next;
    default:
      return PadAction::None;
  }
}

}  // namespace cabinet::webview
