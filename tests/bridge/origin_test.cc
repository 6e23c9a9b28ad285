#include "cabinet/bridge/origin.h"

#include <gtest/gtest.h>

namespace cabinet::bridge {
namespace {

struct OriginCase {
  const char* url;
  bool matches;
};

class AppOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(AppOrigin, Table) {
  EXPECT_EQ(urlHasOrigin(GetParam().url, "cabinet://app"), GetParam().matches) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppOrigin,
    ::testing::Values(OriginCase{"cabinet://app", true}, OriginCase{"cabinet://app/", true},
                      OriginCase{"cabinet://app/index.html", true},
                      OriginCase{"cabinet://app?x=1", true}, OriginCase{"cabinet://app#top", true},
                      OriginCase{"CABINET://APP/index.html", true},
                      OriginCase{"cabinet://apps/index.html", false},
                      OriginCase{"cabinet://app.evil/index.html", false},
                      OriginCase{"cabinet://app:8080/", false},
                      OriginCase{"cabinet://app@evil/", false}, OriginCase{"cabinet://ap", false},
                      OriginCase{"https://app/", false},
                      OriginCase{"data:text/html,cabinet://app/", false},
                      OriginCase{"about:blank", false}, OriginCase{"", false}));

TEST(AppOrigin, EmptyOriginMatchesNothing) {
  EXPECT_FALSE(urlHasOrigin("", ""));
}

}  // namespace
}  // namespace cabinet::bridge
