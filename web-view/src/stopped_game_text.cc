/*
 * Composes the wording shown once a game has stopped for good: a heading, a sentence on the cause,
 * and help lines in display order. It only builds strings, and each empty help field has a
 * fallback or is left out.
 */
#include "cabinet/webview/stopped_game_text.h"

namespace cabinet::webview {

StoppedGameText stoppedGameText(const StoppedGameHelp& help,
                                WebKitWebProcessTerminationReason reason) {
  StoppedGameText text;
  // An empty title gives "The game has stopped".
  text.heading =
      (help.gameTitle.empty() ? std::string("The game") : help.gameTitle) + " has stopped";
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      text.what = "It needed more memory than it may use, and was stopped.";
      break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      text.what = "It was stopped.";
      break;
    default:
      text.what = "It stopped unexpectedly.";
      break;
  }
  text.what += " This kept happening, so it was not started again by itself.";
  // A developer name alone does not count, as it offers no way to get in touch.
  const bool maker = !help.homepage.empty() || !help.developerEmail.empty();
  text.help.push_back(maker ? "If it keeps stopping, the game's makers can help:"
                            : "If it keeps stopping, please tell the game's makers.");
  if (!help.homepage.empty()) text.help.push_back(help.homepage);
  if (!help.developerEmail.empty()) {
    // The name appears only together with an email, which then stands in angle brackets after it.
    text.help.push_back(help.developerName.empty()
                            ? help.developerEmail
                            : help.developerName + " <" + help.developerEmail + ">");
  }
  text.help.push_back(help.consoleLog.empty()
                          ? std::string("What the game printed could not be kept.")
                          : "What the game printed is kept in " + help.consoleLog.string());
  return text;
}

}  // namespace cabinet::webview
