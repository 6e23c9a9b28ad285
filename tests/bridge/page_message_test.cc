#include "cabinet/bridge/page_message.h"

#include <gtest/gtest.h>

#include <string>

namespace cabinet::bridge {
namespace {

constexpr const char* kSecret = "s3cret";

TEST(PageMessage, DecodesACall) {
  auto message = decodePageMessage(
      R"({"secret":"s3cret","realm":"r1","type":"call","id":42,"service":"Probe","method":"echo","options":{"a":[1]}})",
      kSecret);
  auto* call = std::get_if<PageCall>(&message);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->realm, "r1");
  EXPECT_EQ(call->id, 42u);
  EXPECT_EQ(call->service, "Probe");
  EXPECT_EQ(call->method, "echo");
  EXPECT_EQ(call->options, Json::parse(R"({"a":[1]})"));
}

TEST(PageMessage, AbsentOrNullOptionsAreEmpty) {
  for (
      const char* text :
      {R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P","method":"m"})",
       R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P","method":"m","options":null})"}) {
    auto message = decodePageMessage(text, kSecret);
    ASSERT_TRUE(std::holds_alternative<PageCall>(message)) << text;
    EXPECT_EQ(std::get<PageCall>(message).options, Json::object());
  }
}

TEST(PageMessage, DecodesClose) {
  auto message = decodePageMessage(R"({"secret":"s3cret","realm":"r9","type":"close"})", kSecret);
  ASSERT_TRUE(std::holds_alternative<PageClose>(message));
  EXPECT_EQ(std::get<PageClose>(message).realm, "r9");
}

struct Refused {
  const char* text;
  const char* reason;
};

class Refusals : public ::testing::TestWithParam<Refused> {};

TEST_P(Refusals, GiveOneCleanRefusal) {
  auto message = decodePageMessage(GetParam().text, kSecret);
  ASSERT_TRUE(std::holds_alternative<PageRefusal>(message));
  EXPECT_EQ(std::get<PageRefusal>(message).reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        Refused{"", "not a JSON object"}, Refused{"garbage", "not a JSON object"},
        Refused{"[1,2]", "not a JSON object"},
        Refused{R"({"secret":"s3cret")", "not a JSON object"},
        Refused{"\xff\xfe{}", "not a JSON object"},
        Refused{R"({"realm":"r","type":"close"})", "wrong secret"},
        Refused{R"({"secret":"guess","realm":"r","type":"close"})", "wrong secret"},
        Refused{R"({"secret":"s3cre","realm":"r","type":"close"})", "wrong secret"},
        Refused{R"({"secret":"s3cretX","realm":"r","type":"close"})", "wrong secret"},
        Refused{R"({"secret":7,"realm":"r","type":"close"})", "wrong secret"},
        Refused{R"({"secret":"s3cret","type":"close"})", "no realm"},
        Refused{R"({"secret":"s3cret","realm":"","type":"close"})", "no realm"},
        Refused{R"({"secret":"s3cret","realm":"r"})", "no type"},
        Refused{R"({"secret":"s3cret","realm":"r","type":"reboot"})", "unknown type"},
        Refused{R"({"secret":"s3cret","realm":"r","type":"call","service":"P","method":"m"})",
                "no call id"},
        Refused{
            R"({"secret":"s3cret","realm":"r","type":"call","id":-1,"service":"P","method":"m"})",
            "no call id"},
        Refused{
            R"({"secret":"s3cret","realm":"r","type":"call","id":1.5,"service":"P","method":"m"})",
            "no call id"},
        Refused{R"({"secret":"s3cret","realm":"r","type":"call","id":1,"method":"m"})",
                "no service"},
        Refused{R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P"})",
                "no method"},
        Refused{
            R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P","method":"m","options":[1]})",
            "options are not an object"}));

TEST(PageMessage, AnEmptySecretNeverMatches) {
  auto message = decodePageMessage(R"({"secret":"","realm":"r","type":"close"})", "");
  EXPECT_TRUE(std::holds_alternative<PageRefusal>(message));
}

TEST(SecretsEqual, ComparesWholeValues) {
  EXPECT_TRUE(secretsEqual("abc", "abc"));
  EXPECT_FALSE(secretsEqual("abc", "abd"));
  EXPECT_FALSE(secretsEqual("abc", "ab"));
  EXPECT_TRUE(secretsEqual("", ""));
}

}  // namespace
}  // namespace cabinet::bridge
