/*
 * Checks the text shown once a game's web process has ended: a heading, what happened, and lines
 * of help. The help is put together from the details given about the game, so the tests pass all
 * of them, only the log's path, or none, and compare the lines in order.
 */
#include "cabinet/webview/stopped_game_text.h"

#include <gtest/gtest.h>

namespace cabinet::webview {
namespace {

TEST(StoppedGameScreen, SaysWhatHappenedAndWhereToTurn) {
  const StoppedGameHelp full{"Space Game", "https://example.org/game", "Example Studio",
                             "help@example.org",
                             "/home/p/.local/share/org.example.Game/console.log"};
  const StoppedGameText text = stoppedGameText(full, WEBKIT_WEB_PROCESS_CRASHED);
  EXPECT_EQ(text.heading, "Space Game has stopped");
  // Even for the reason WebKit calls crashed, the text must not speak of a crash.
  EXPECT_EQ(text.what.find("crash"), std::string::npos) << "a kill is no crash: " << text.what;
  EXPECT_EQ(text.help, (std::vector<std::string>{
                           "If it keeps stopping, the game's makers can help:",
                           "https://example.org/game",
                           "Example Studio <help@example.org>",
                           "What the game printed is kept in "
                           "/home/p/.local/share/org.example.Game/console.log",
                       }));

  // Without a name the heading falls back to "The game". Without a link or contact their lines are
  // left out and the opening line changes, as it would otherwise announce a list that is empty.
  const StoppedGameText bare =
      stoppedGameText({"", "", "", "", "/d/console.log"}, WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
  EXPECT_EQ(bare.heading, "The game has stopped");
  EXPECT_NE(bare.what.find("memory"), std::string::npos) << bare.what;
  EXPECT_EQ(bare.help, (std::vector<std::string>{
                           "If it keeps stopping, please tell the game's makers.",
                           "What the game printed is kept in /d/console.log",
                       }));
}

TEST(StoppedGameScreen, SaysWhenWhatTheGamePrintedIsNotKept) {
  // An empty log path does not drop the last line but replaces it, so the player is told that
  // nothing was kept.
  const StoppedGameText text = stoppedGameText({"", "", "", "", ""}, WEBKIT_WEB_PROCESS_CRASHED);
  EXPECT_EQ(text.help, (std::vector<std::string>{
                           "If it keeps stopping, please tell the game's makers.",
                           "What the game printed could not be kept.",
                       }));
}

}  // namespace
}  // namespace cabinet::webview
