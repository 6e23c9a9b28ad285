/*
 * Checks how answers and events become JSON, and how long strings are kept out of that JSON. An
 * item is first built as an object; encodeDelivery then turns it into a skeleton text and a list
 * of separate string bodies, and withSequence adds a number to the finished text. Malformed UTF-8
 * is repaired on either way, inline or as a body.
 */
#include "cabinet/bridge/delivery_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace cabinet::bridge {
namespace {

// The "final" field is the opposite of keepAlive for results, while an error is final even when
// keepAlive is set, as the last case shows. Optional parts of an error that are not set are left
// out, not written as null, and the underlying error goes under "cause".
TEST(DeliveryEncoding, AnswerItems) {
  EXPECT_EQ(answerItem(3, Answer{Json{{"a", 1}}, false}),
            Json::parse(R"({"type":"answer","id":3,"final":true,"result":{"a":1}})"));
  EXPECT_EQ(answerItem(3, Answer{Json{{"a", 1}}, true}),
            Json::parse(R"({"type":"answer","id":3,"final":false,"result":{"a":1}})"));
  EXPECT_EQ(answerItem(4, Answer{Answer::Empty{}, false}),
            Json::parse(R"({"type":"answer","id":4,"final":true,"empty":true})"));
  EXPECT_EQ(
      answerItem(5, Answer{BridgeError{"m", std::nullopt, std::nullopt, std::nullopt}, false}),
      Json::parse(R"({"type":"answer","id":5,"final":true,"error":{"message":"m"}})"));
  EXPECT_EQ(
      answerItem(
          6, Answer{BridgeError{"m", "C", UnderlyingError{"d", 2, "u"}, Json{{"k", true}}}, true}),
      Json::parse(R"({"type":"answer","id":6,"final":true,"error":{"message":"m","code":"C",
                "data":{"k":true},"cause":{"domain":"d","code":2,"message":"u"}}})"));
}

TEST(DeliveryEncoding, EventItem) {
  EXPECT_EQ(
      eventItem("Filesystem", "progress", Json{{"bytes", 10}}),
      Json::parse(
          R"({"type":"event","service":"Filesystem","event":"progress","payload":{"bytes":10}})"));
}

TEST(DeliveryEncoding, LongStringsLeaveTheSkeletonWithTheirPaths) {
  const std::string big(100, 'x'), other(50, 'y');
  Json item =
      answerItem(1, Answer{Json{{"data", big}, {"list", {"short", other}}, {"n", 1}}, false});
  EncodedDelivery encoded = encodeDelivery(std::move(item), 50);
  // The limit is inclusive: the 50 bytes of y leave the skeleton just as the 100 of x do, while
  // "short" stays.
  ASSERT_EQ(encoded.bodies.size(), 2u);
  EXPECT_EQ(encoded.bodies[0], big);
  EXPECT_EQ(encoded.bodies[1], other);
  Json skeleton = Json::parse(encoded.skeleton);
  // Paths stand in the same order as the bodies, so the first path belongs to bodies[0]. A number
  // in a path is an array index, and a null holds the place of each string taken out.
  EXPECT_EQ(skeleton["strings"], Json::parse(R"([["result","data"],["result","list",1]])"));
  EXPECT_TRUE(skeleton["result"]["data"].is_null());
  EXPECT_EQ(skeleton["result"]["list"][0], "short");
  // The size counts the bodies too: 100 + 50 on top of the skeleton.
  EXPECT_EQ(encoded.bytes(), encoded.skeleton.size() + 150);
}

TEST(DeliveryEncoding, ShortStringsAndNoBodiesStayInline) {
  Json item = answerItem(1, Answer{Json{{"data", std::string(49, 'x')}}, false});
  EncodedDelivery encoded = encodeDelivery(item, 50);
  EXPECT_TRUE(encoded.bodies.empty());
  // Equality with the item also shows that no "strings" key is added when nothing was taken out.
  EXPECT_EQ(Json::parse(encoded.skeleton), item);
  EncodedDelivery inline_ = encodeDelivery(
      answerItem(1, Answer{Json{{"data", std::string(1000, 'x')}}, false}), kNoBodies);
  EXPECT_TRUE(inline_.bodies.empty());
}

TEST(DeliveryEncoding, InvalidUtf8IsReplacedNotThrown) {
  // The literal is split because a hex escape takes in as many hex digits as follow, and b is one.
  Json item = answerItem(1, Answer{Json{{"data", std::string("a\xff"
                                                             "b")}},
                                   false});
  EncodedDelivery encoded = encodeDelivery(std::move(item), kNoBodies);
  EXPECT_EQ(Json::parse(encoded.skeleton)["result"]["data"],
            "a\xef\xbf\xbd"
            "b");
}

TEST(DeliveryEncoding, MalformedLongStringsAreRepairedToo) {
  std::string text(60, 'x');
  text[30] = '\xff';
  EncodedDelivery encoded = encodeDelivery(answerItem(1, Answer{Json{{"data", text}}, false}), 50);
  ASSERT_EQ(encoded.bodies.size(), 1u);
  // The bad byte at index 30 becomes the three bytes of U+FFFD, so the body grows from 60 to 62
  // bytes.
  EXPECT_EQ(encoded.bodies[0], std::string(30, 'x') + "\xef\xbf\xbd" + std::string(29, 'x'));
}

// The exact text is compared: the number goes right after the opening brace, and an empty object
// must get no comma behind it.
TEST(DeliveryEncoding, WithSequenceComesFirst) {
  EXPECT_EQ(withSequence(R"({"a":1})", 7), R"({"seq":7,"a":1})");
  EXPECT_EQ(withSequence("{}", 1), R"({"seq":1})");
  EXPECT_EQ(Json::parse(withSequence(
                encodeDelivery(eventItem("S", "e", Json::object()), 10).skeleton, 12))["seq"],
            12);
}

}  // namespace
}  // namespace cabinet::bridge
