/*
 * Checks which URLs the overloads of urlsToOpen draw from a list of URL contexts, a user activity
 * and the options of a new connection.
 */
#include "cabinet/bridge/scene_events.h"

#include <gtest/gtest.h>

namespace cabinet::bridge {
namespace {

using Urls = std::vector<std::string>;

TEST(SceneEvents, UrlContextsAreHandedOnAsASetInOrder) {
  EXPECT_EQ(urlsToOpen(std::vector<UrlContext>{{"x-a://1"}, {"x-a://1"}, {"https://b/"}}),
            (Urls{"x-a://1", "x-a://1", "https://b/"}));
  EXPECT_EQ(urlsToOpen(std::vector<UrlContext>{}), Urls{});
}

TEST(SceneEvents, AUserActivityOpensItsWebPageUrlIfItHasOne) {
  EXPECT_EQ(urlsToOpen(UserActivity{"browsing-web", "https://example.com/level/9"}),
            Urls{"https://example.com/level/9"});
  EXPECT_EQ(urlsToOpen(UserActivity{"resume-level", std::nullopt}), Urls{});
}

TEST(SceneEvents, AConnectionOpensItsUrlsThenItsActivitiesPages) {
  // The resume-level activity has no page, so two contexts and two activities give three URLs,
  // with the contexts first.
  const SceneConnectionOptions options{
      {{"cabinet-demo://a"}, {"cabinet-demo://b"}},
      {{"browsing-web", "https://example.com/1"}, {"resume-level", std::nullopt}}};
  EXPECT_EQ(urlsToOpen(options),
            (Urls{"cabinet-demo://a", "cabinet-demo://b", "https://example.com/1"}));
  EXPECT_EQ(urlsToOpen(SceneConnectionOptions{}), Urls{});
}

}  // namespace
}  // namespace cabinet::bridge
