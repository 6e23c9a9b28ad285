/*
 * Words the stopped-game screen from the termination reason and the contact details at hand, and
 * reduces Linux input codes to the few actions that screen knows. Both functions depend on their
 * arguments alone and touch no widgets.
 */
#include "cabinet/webview/stopped_game_text.h"

#include <linux/input-event-codes.h>

namespace cabinet::webview {

StoppedGameText stoppedGameText(const StoppedGameHelp& help,
                                WebKitWebProcessTerminationReason reason) {
  StoppedGameText text;
  text.heading =
      (help.gameTitle.empty() ? std::string("The game") : help.gameTitle) + " has stopped";
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      text.what = "It needed more memory than it may use, and was stopped.";
      break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      text.what = "It was stopped.";
      break;
    // Covers a crash as well as any reason a later WebKit may add.
    default:
      text.what = "It stopped unexpectedly.";
      break;
  }
  text.what += " This kept happening, so it was not started again by itself.";
  // A homepage or an email address is enough to announce contact details. A developer name alone
  // is not, as it gives no way to reach anyone; it appears only beside the address.
  const bool maker = !help.homepage.empty() || !help.developerEmail.empty();
  text.help.push_back(maker ? "If it keeps stopping, the game's makers can help:"
                            : "If it keeps stopping, please tell the game's makers.");
  if (!help.homepage.empty()) text.help.push_back(help.homepage);
  if (!help.developerEmail.empty()) {
    text.help.push_back(help.developerName.empty()
                            ? help.developerEmail
                            : help.developerName + " <" + help.developerEmail + ">");
  }
  if (!help.consoleLog.empty())
    text.help.push_back("What the game printed is kept in " + help.consoleLog.string());
  return text;
}

GamepadAction gamepadButtonAction(std::uint16_t button) {
  switch (button) {
    case BTN_SOUTH:  // A on most pads, the cross on others
    case BTN_START:
      return GamepadAction::Confirm;
    case BTN_DPAD_LEFT:
    case BTN_DPAD_UP:
      return GamepadAction::Previous;
    case BTN_DPAD_RIGHT:
    case BTN_DPAD_DOWN:
      return GamepadAction::Next;
    // Codes not listed, such as BTN_EAST, do nothing on the screen.
    default:
      return GamepadAction::None;
  }
}

}  // namespace cabinet::webview
