/*
 * Checks what a Call promises to the code that handles it: typed access to its options, and
 * answers that reach a sink under the call's id. A call may send several answers while it is kept
 * alive, but takes one final answer. Anything sent after that is reported as misuse and not
 * delivered, and a call destroyed without a final answer is answered with an error. RecordingSink
 * collects the answers and MisuseRecorder the reports, so the tests compare both.
 */
#include "cabinet/bridge/call.h"

#include <gtest/gtest.h>

#include "case_name.h"

#include <mutex>
#include <string>
#include <vector>

#include "recording_sink.h"

namespace cabinet::bridge {
namespace {

using testing::RecordingSink;

// Collects misuse reports for the duration of a test. Reports may come from
// several threads at once.
class MisuseRecorder {
 public:
  // The handler is set for the class, not for one call, so the previous one is kept to be put
  // back. The lambda holds this, so the recorder has to outlive the calls it watches; the tests
  // declare it before their Call, which is then destroyed first.
  MisuseRecorder() {
    previous_ = Call::setMisuseHandler([this](std::string_view what) {
      std::lock_guard lock(mutex_);
      reports.emplace_back(what);
    });
  }
  ~MisuseRecorder() { Call::setMisuseHandler(previous_); }
  // Read without the lock, so only once the threads that might report have been joined.
  std::vector<std::string> reports;

 private:
  std::mutex mutex_;
  Call::MisuseHandler previous_;
};

// Without a sink the call serves for reading options only. Those tests still end with resolve(),
// because a call dropped unanswered counts as misuse.
Call makeCall(Json options, std::shared_ptr<AnswerSink> sink = nullptr) {
  return Call(1, "Probe", "m", std::move(options), std::move(sink));
}

// One JSON value and what each getter must make of it. An empty optional or a false in the last
// two fields means the getter treats the value as absent.
struct GetterCase {
  const char* name;
  const char* json;  // the value of key "v"
  std::optional<std::string> text;
  std::optional<std::int64_t> whole;
  std::optional<double> number;
  // With a fallback of true, only a JSON false can give false here; a real true and a wrong type
  // look the same.
  bool boolean;  // getBool with fallback true
  bool object;
  bool array;
};

class GetterTypes : public ::testing::TestWithParam<GetterCase> {};

TEST_P(GetterTypes, WrongTypeCountsAsAbsent) {
  // The same value goes through every getter, so a row also proves that the getters of other types
  // refuse it instead of converting.
  const auto& c = GetParam();
  MisuseRecorder quiet;
  Call call = makeCall(Json{{"v", Json::parse(c.json)}});
  EXPECT_EQ(call.getString("v"), c.text);
  EXPECT_EQ(call.getInt("v"), c.whole);
  EXPECT_EQ(call.getNumber("v"), c.number);
  EXPECT_EQ(call.getBool("v", true), c.boolean);
  EXPECT_EQ(call.getObject("v") != nullptr, c.object);
  EXPECT_EQ(call.getArray("v") != nullptr, c.array);
  // has() asks about the key and not the type, so it holds even for null and for values the
  // getters refused.
  EXPECT_TRUE(call.has("v"));
  call.resolve();
}

// getInt goes by value, not spelling: 2.0 gives 2, while 2.5 gives nothing. It also refuses what
// does not fit 64 signed bits: 9223372036854775807 is the last to pass, and 9.3e18 is already too
// large, though getNumber still returns it as a double.
INSTANTIATE_TEST_SUITE_P(
    Table, GetterTypes,
    ::testing::Values(GetterCase{"Text", R"("text")", "text", {}, {}, true, false, false},
                      GetterCase{"EmptyText", R"("")", "", {}, {}, true, false, false},
                      GetterCase{"Whole", "12", {}, 12, 12.0, true, false, false},
                      GetterCase{"Negative", "-3", {}, -3, -3.0, true, false, false},
                      GetterCase{"WholeWithPoint", "2.0", {}, 2, 2.0, true, false, false},
                      GetterCase{"Fraction", "2.5", {}, {}, 2.5, true, false, false},
                      GetterCase{"LargestWhole",
                                 "9223372036854775807",
                                 {},
                                 INT64_MAX,
                                 9223372036854775807.0,
                                 true,
                                 false,
                                 false},
                      GetterCase{"BeyondWhole",
                                 "18446744073709551615",
                                 {},
                                 {},
                                 18446744073709551615.0,
                                 true,
                                 false,
                                 false},
                      GetterCase{"Huge", "9.3e18", {}, {}, 9.3e18, true, false, false},
                      GetterCase{"One", "1", {}, 1, 1.0, true, false, false},  // 1 is not a boolean
                      GetterCase{"False", "false", {}, {}, {}, false, false, false},
                      GetterCase{"True", "true", {}, {}, {}, true, false, false},
                      GetterCase{"Null", "null", {}, {}, {}, true, false, false},
                      GetterCase{"Object", R"({"a":1})", {}, {}, {}, true, true, false},
                      GetterCase{"Array", "[1]", {}, {}, {}, true, false, true}),
    CaseName());

TEST(CallGetters, AbsentKeyAndFallback) {
  MisuseRecorder quiet;
  Call call = makeCall(Json{{"v", nullptr}});
  EXPECT_FALSE(call.has("missing"));
  EXPECT_TRUE(call.has("v"));  // null is a value
  EXPECT_FALSE(call.getBool("missing", false));
  EXPECT_TRUE(call.getBool("missing", true));
  EXPECT_EQ(call.getString("V"), std::nullopt);  // keys are case-sensitive
  call.resolve();
}

// Options that are not an object are replaced by an empty one, so the getters can rely on having
// an object to look in.
TEST(CallOptions, NonObjectOptionsBecomeEmpty) {
  MisuseRecorder quiet;
  Call call = makeCall(Json::array({1, 2}));
  EXPECT_TRUE(call.options().is_object());
  EXPECT_TRUE(call.options().empty());
  call.resolve();
}

// Each answer carries the keep-alive state at the moment it is sent: 0 and 1 go out as kept alive,
// and 2, sent after the flag is cleared, is the final one. Clearing the flag does not end the call
// by itself, since the last resolve is still delivered.
TEST(CallAnswers, KeepAliveSequence) {
  auto sink = std::make_shared<RecordingSink>();
  MisuseRecorder misuse;
  {
    Call call(7, "Probe", "stream", Json::object(), sink);
    call.setKeepAlive(true);
    call.resolve(Json{{"i", 0}});
    call.resolve(Json{{"i", 1}});
    EXPECT_FALSE(call.finished());
    call.setKeepAlive(false);
    call.resolve(Json{{"i", 2}});
    EXPECT_TRUE(call.finished());
  }
  auto answers = sink->answers();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_TRUE(answers[0].second.keepAlive);
  EXPECT_TRUE(answers[1].second.keepAlive);
  EXPECT_FALSE(answers[2].second.keepAlive);
  EXPECT_EQ((*answers[2].second.result())["i"], 2);
  for (auto& [id, answer] : answers) EXPECT_EQ(id, 7u);
  EXPECT_TRUE(misuse.reports.empty());
}

TEST(CallAnswers, RejectEndsAKeptAliveCall) {
  auto sink = std::make_shared<RecordingSink>();
  MisuseRecorder misuse;
  Call call(1, "Probe", "stream", Json::object(), sink);
  call.setKeepAlive(true);
  call.resolve(Json::object());
  // A reject is final whatever the keep-alive flag says, and its answer is marked so.
  call.reject("broke", "CODE");
  EXPECT_TRUE(call.finished());
  call.resolve(Json::object());  // after the end: misuse, not delivered
  auto answers = sink->answers();
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[1].second.isError());
  EXPECT_EQ(answers[1].second.error()->code, "CODE");
  EXPECT_FALSE(answers[1].second.keepAlive);
  // The one report comes from the late resolve; the reject itself was a proper ending.
  EXPECT_EQ(misuse.reports.size(), 1u);
}

TEST(CallAnswers, SecondFinalAnswerIsMisuseAndNeverDelivered) {
  auto sink = std::make_shared<RecordingSink>();
  MisuseRecorder misuse;
  Call call(1, "Probe", "m", Json::object(), sink);
  call.resolve(Json{{"first", true}});
  call.resolve(Json{{"second", true}});
  call.reject("late");
  call.resolve();
  ASSERT_EQ(sink->answers().size(), 1u);
  // Each of the three late answers is reported, whether it is a result, an error or empty.
  EXPECT_EQ(misuse.reports.size(), 3u);
}

// Eight threads answer the same call at once. Which one wins is left open; what counts is that one
// answer is delivered and the other seven are reported, so deciding and marking the end must be a
// single atomic step.
TEST(CallAnswers, ExactlyOnceUnderRacingThreads) {
  auto sink = std::make_shared<RecordingSink>();
  MisuseRecorder misuse;
  auto call = std::make_shared<Call>(1, "Probe", "m", Json::object(), sink);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it while the threads run.
  for (int i = 0; i < 8; ++i) threads.emplace_back([call, i] { call->resolve(Json{{"t", i}}); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(sink->answers().size(), 1u);
  EXPECT_EQ(misuse.reports.size(), 7u);
}

// The destructor sends the missing answer, so the sink still gets one for this id. Its message
// names service and method, which points to the handler that forgot.
TEST(CallAnswers, DroppedCallIsAnsweredWithAnError) {
  auto sink = std::make_shared<RecordingSink>();
  MisuseRecorder misuse;
  { Call call(3, "Probe", "forgotten", Json::object(), sink); }
  auto answers = sink->answers();
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0].second.isError());
  EXPECT_NE(answers[0].second.error()->message.find("Probe.forgotten"), std::string::npos);
  // The drop is reported too, besides the error that goes to the sink.
  EXPECT_EQ(misuse.reports.size(), 1u);
}

// An answer without a value is distinct from one with an empty object, and an error passed as a
// whole keeps its cause and data.
TEST(CallAnswers, EmptyAnswerAndFullError) {
  auto sink = std::make_shared<RecordingSink>();
  Call empty(1, "P", "a", Json::object(), sink);
  empty.resolve();
  Call failed(2, "P", "b", Json::object(), sink);
  failed.reject(BridgeError{"m", "C", UnderlyingError{"d", 5, "u"}, Json{{"k", 1}}});
  auto answers = sink->answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].second.isEmpty());
  const BridgeError* error = answers[1].second.error();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "m");
  EXPECT_EQ(error->underlying->code, 5);
  EXPECT_EQ((*error->data)["k"], 1);
}

}  // namespace
}  // namespace cabinet::bridge
