#include "cabinet/bridge/origin.h"

#include <gtest/gtest.h>

#include "case_name.h"

namespace cabinet::bridge {
namespace {

// The app's live origin: its server on the loopback address, at the port of
// its app id.
constexpr const char* kAppOrigin = "http://127.0.0.1:41234";

struct OriginCase {
  const char* name;
  const char* url;
  bool matches;
};

class AppOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(AppOrigin, MatchesOnlyItsOwnUrls) {
  EXPECT_EQ(urlHasOrigin(GetParam().url, kAppOrigin), GetParam().matches) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppOrigin,
    ::testing::Values(OriginCase{"Bare", "http://127.0.0.1:41234", true},
                      OriginCase{"Root", "http://127.0.0.1:41234/", true},
                      OriginCase{"Page", "http://127.0.0.1:41234/index.html", true},
                      OriginCase{"Query", "http://127.0.0.1:41234?x=1", true},
                      OriginCase{"Fragment", "http://127.0.0.1:41234#top", true},
                      OriginCase{"UpperCaseScheme", "HTTP://127.0.0.1:41234/index.html", true},
                      OriginCase{"LongerPort", "http://127.0.0.1:412345/", false},
                      OriginCase{"OtherPort", "http://127.0.0.1:41235/", false},
                      OriginCase{"NoPort", "http://127.0.0.1/", false},
                      OriginCase{"LookAlikeHost", "http://127.0.0.1:41234.evil/index.html", false},
                      OriginCase{"UserInfo", "http://127.0.0.1:41234@evil/", false},
                      OriginCase{"Cut", "http://127.0.0.1:4123", false},
                      OriginCase{"Https", "https://127.0.0.1:41234/", false},
                      OriginCase{"Localhost", "http://localhost:41234/", false},
                      OriginCase{"InsideData", "data:text/html,http://127.0.0.1:41234/", false},
                      OriginCase{"AboutBlank", "about:blank", false},
                      OriginCase{"Empty", "", false}),
    CaseName());

TEST(AppOrigin, HostComparedWithoutCase) {
  EXPECT_TRUE(urlHasOrigin("http://LOCALHOST:8080/a", "http://localhost:8080"));
  EXPECT_TRUE(urlHasOrigin("http://localhost:8080/a", "HTTP://LocalHost:8080"));
}

TEST(AppOrigin, EmptyOriginMatchesNothing) {
  EXPECT_FALSE(urlHasOrigin("", ""));
}

}  // namespace
}  // namespace cabinet::bridge
