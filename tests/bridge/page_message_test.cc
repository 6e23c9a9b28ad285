#include "cabinet/bridge/page_message.h"

#include <gtest/gtest.h>

#include "case_name.h"

#include <string>
#include <vector>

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

TEST(PageMessage, DecodesSharedMemory) {
  auto message =
      decodePageMessage(R"({"secret":"s3cret","realm":"r9","type":"shared-memory"})", kSecret);
  ASSERT_TRUE(std::holds_alternative<PageSharedMemory>(message));
  EXPECT_EQ(std::get<PageSharedMemory>(message).realm, "r9");
  EXPECT_TRUE(std::holds_alternative<PageRefusal>(
      decodePageMessage(R"({"secret":"guess","realm":"r9","type":"shared-memory"})", kSecret)));
}

TEST(PageMessage, DecodesLeave) {
  auto message = decodePageMessage(
      R"({"secret":"s3cret","realm":"r9","type":"leave","url":"https://example.com/"})", kSecret);
  ASSERT_TRUE(std::holds_alternative<PageLeave>(message));
  EXPECT_EQ(std::get<PageLeave>(message).realm, "r9");
  EXPECT_EQ(std::get<PageLeave>(message).url, "https://example.com/");
}

struct Refused {
  const char* name;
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
        Refused{"Empty", "", "not a JSON object"},
        Refused{"Garbage", "garbage", "not a JSON object"},
        Refused{"Array", "[1,2]", "not a JSON object"},
        Refused{"CutShort", R"({"secret":"s3cret")", "not a JSON object"},
        Refused{"NotUtf8", "\xff\xfe{}", "not a JSON object"},
        Refused{"NoSecret", R"({"realm":"r","type":"close"})", "wrong secret"},
        Refused{"WrongSecret", R"({"secret":"guess","realm":"r","type":"close"})", "wrong secret"},
        Refused{"SecretCutShort", R"({"secret":"s3cre","realm":"r","type":"close"})",
                "wrong secret"},
        Refused{"SecretTooLong", R"({"secret":"s3cretX","realm":"r","type":"close"})",
                "wrong secret"},
        Refused{"SecretNotAString", R"({"secret":7,"realm":"r","type":"close"})", "wrong secret"},
        Refused{"NoRealm", R"({"secret":"s3cret","type":"close"})", "no realm"},
        Refused{"LeaveWithoutUrl", R"({"secret":"s3cret","realm":"r","type":"leave"})", "no url"},
        Refused{"LeaveWithEmptyUrl", R"({"secret":"s3cret","realm":"r","type":"leave","url":""})",
                "no url"},
        Refused{"LeaveWithUrlNotAString",
                R"({"secret":"s3cret","realm":"r","type":"leave","url":7})", "no url"},
        Refused{"LeaveWithWrongSecret",
                R"({"secret":"guess","realm":"r","type":"leave","url":"https://a/"})",
                "wrong secret"},
        Refused{"EmptyRealm", R"({"secret":"s3cret","realm":"","type":"close"})", "no realm"},
        Refused{"NoType", R"({"secret":"s3cret","realm":"r"})", "no type"},
        Refused{"UnknownType", R"({"secret":"s3cret","realm":"r","type":"reboot"})",
                "unknown type"},
        Refused{"NoCallId",
                R"({"secret":"s3cret","realm":"r","type":"call","service":"P","method":"m"})",
                "no call id"},
        Refused{
            "NegativeCallId",
            R"({"secret":"s3cret","realm":"r","type":"call","id":-1,"service":"P","method":"m"})",
            "no call id"},
        Refused{
            "FractionalCallId",
            R"({"secret":"s3cret","realm":"r","type":"call","id":1.5,"service":"P","method":"m"})",
            "no call id"},
        Refused{"NoService", R"({"secret":"s3cret","realm":"r","type":"call","id":1,"method":"m"})",
                "no service"},
        Refused{"NoMethod", R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P"})",
                "no method"},
        Refused{
            "OptionsNotAnObject",
            R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P","method":"m","options":[1]})",
            "options are not an object"},
        // A key given twice could be read two ways; anywhere in the message.
        Refused{"RealmTwice", R"({"secret":"s3cret","realm":"r","realm":"other","type":"close"})",
                "a key given twice"},
        Refused{"TypeTwice", R"({"secret":"s3cret","realm":"r","type":"close","type":"call"})",
                "a key given twice"},
        Refused{"SecretTwice", R"({"secret":"guess","secret":"s3cret","realm":"r","type":"close"})",
                "a key given twice"},
        Refused{
            "CallIdTwice",
            R"({"secret":"s3cret","realm":"r","type":"call","id":1,"id":2,"service":"P","method":"m"})",
            "a key given twice"},
        Refused{
            "OptionKeyTwice",
            R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P","method":"m","options":{"a":1,"a":2}})",
            "a key given twice"},
        Refused{
            "KeyTwiceDeepInOptions",
            R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P","method":"m","options":{"l":[{"k":{},"k":0}]}})",
            "a key given twice"},
        Refused{
            "OptionKeyTwiceWithOneValue",
            R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P","method":"m","options":{"a":1,"a":1}})",
            "a key given twice"}),
    CaseName());

TEST(PageMessage, TheSameKeyInDifferentObjectsIsNoDuplicate) {
  auto message = decodePageMessage(
      R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P","method":"m","options":{"a":{"a":1,"b":[{"a":2},{"a":3}]},"id":4}})",
      kSecret);
  auto* call = std::get_if<PageCall>(&message);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->options, Json::parse(R"({"a":{"a":1,"b":[{"a":2},{"a":3}]},"id":4})"));
}

TEST(PageMessage, AnEmptySecretNeverMatches) {
  auto message = decodePageMessage(R"({"secret":"","realm":"r","type":"close"})", "");
  EXPECT_TRUE(std::holds_alternative<PageRefusal>(message));
}

// A call whose long strings came beside its text.
std::string callWith(const char* options, const char* strings) {
  return std::string(R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P",)") +
         R"("method":"m","options":)" + options + R"(,"strings":)" + strings + "}";
}

TEST(PageMessage, PutsLongStringsInTheirPlaces) {
  auto message = decodePageMessage(callWith(R"({"data":null,"list":[1,{"x":null}],"keep":null})",
                                            R"([["list",1,"x"],["data"]])"),
                                   kSecret, {"inner", "outer"});
  auto* call = std::get_if<PageCall>(&message);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->options, Json::parse(R"({"data":"outer","list":[1,{"x":"inner"}],"keep":null})"));
}

struct Placement {
  const char* name;
  const char* options;
  const char* paths;
  std::vector<std::string> strings;
  const char* reason;
};

class Placements : public ::testing::TestWithParam<Placement> {};

TEST_P(Placements, RefuseWhatDoesNotFit) {
  const Placement& p = GetParam();
  auto message = decodePageMessage(callWith(p.options, p.paths), kSecret, p.strings);
  ASSERT_TRUE(std::holds_alternative<PageRefusal>(message)) << p.paths;
  EXPECT_EQ(std::get<PageRefusal>(message).reason, p.reason) << p.paths;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placements,
    ::testing::Values(
        Placement{"NoStrings", R"({"a":null})", R"([["a"]])", {}, "strings without places"},
        Placement{"NoPaths", R"({"a":null})", R"([])", {"s"}, "strings without places"},
        Placement{"PathsNotAList", R"({"a":null})", R"({"a":0})", {"s"}, "strings without places"},
        Placement{"MorePathsThanStrings",
                  R"({"a":null})",
                  R"([["a"],["a"]])",
                  {"s"},
                  "strings without places"},
        Placement{"PathToAMissingKey",
                  R"({"a":null})",
                  R"([["b"]])",
                  {"s"},
                  "a string without its place"},
        Placement{"EmptyPath", R"({"a":null})", R"([[]])", {"s"}, "a string without its place"},
        Placement{"PathNotAList", R"({"a":null})", R"(["a"])", {"s"}, "a string without its place"},
        Placement{
            "PlaceNotNull", R"({"a":"x"})", R"([["a"]])", {"s"}, "a string without its place"},
        Placement{"IndexBeyondTheArray",
                  R"({"a":[null]})",
                  R"([["a",1]])",
                  {"s"},
                  "a string without its place"},
        Placement{"IndexAsText",
                  R"({"a":[null]})",
                  R"([["a","0"]])",
                  {"s"},
                  "a string without its place"},
        Placement{"NegativeIndex",
                  R"({"a":[null]})",
                  R"([["a",-1]])",
                  {"s"},
                  "a string without its place"},
        Placement{"IndexIntoAnObject",
                  R"({"a":{"0":null}})",
                  R"([["a",0]])",
                  {"s"},
                  "a string without its place"},
        Placement{"SamePlaceTwice",
                  R"({"a":null})",
                  R"([["a"],["a"]])",
                  {"s", "t"},
                  "a string without its place"},
        Placement{"StringNotUtf8",
                  R"({"a":null})",
                  R"([["a"]])",
                  {"\xff"},
                  "a string that is not UTF-8"}),
    CaseName());

TEST(PageMessage, StringsBesideAMessageWithoutPlacesAreRefused) {
  auto message = decodePageMessage(
      R"({"secret":"s3cret","realm":"r","type":"call","id":1,"service":"P","method":"m"})", kSecret,
      {"s"});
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
