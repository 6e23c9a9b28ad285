/*
 * Checks which action each gamepad button stands for, row by row: several buttons may share an
 * action, and those without one must give None.
 */
#include "cabinet/webview/pad_actions.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace cabinet::webview {
namespace {

TEST(PadActions, GamepadButtons) {
  const struct {
    std::uint16_t button;
    PadAction action;
  } cases[] = {
      {BTN_SOUTH, PadAction::Choose},     {BTN_START, PadAction::Choose},
      {BTN_EAST, PadAction::Cancel},      {BTN_DPAD_LEFT, PadAction::Previous},
      {BTN_DPAD_UP, PadAction::Previous}, {BTN_DPAD_RIGHT, PadAction::Next},
      {BTN_DPAD_DOWN, PadAction::Next},   {BTN_SELECT, PadAction::None},
      {BTN_NORTH, PadAction::None},       {BTN_WEST, PadAction::None},
  };
  // The button code is printed on failure, since the rows have no names.
  for (const auto& c : cases) EXPECT_EQ(padButtonAction(c.button), c.action) << c.button;
}

}  // namespace
}  // namespace cabinet::webview
