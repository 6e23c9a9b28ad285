/*
 * Sends calls through a ServiceRegistry that holds one sample service and checks what reaches the
 * sink. A call to a known method runs on the service's queue thread, so those tests wait on the
 * sink; a call to an unknown target is answered before dispatch returns. Handlers that throw or
 * never answer are covered too, as is the finishing of queued calls when a registry goes away.
 */
#include "cabinet/bridge/service_registry.h"

#include <gtest/gtest.h>

#include "case_name.h"

#include <stdexcept>
#include <thread>

#include "recording_sink.h"

namespace cabinet::bridge {
namespace {

using testing::RecordingSink;

class SampleService : public Service {
 public:
  explicit SampleService(std::string name = "Sample") : Service(std::move(name), "SampleNative") {
    addMethod("echo", ReturnKind::Promise, [this](const CallPtr& call) {
      // Recorded before the answer goes out, so once the sink holds 50 answers this vector holds
      // 50 ids.
      threads.push_back(std::this_thread::get_id());
      call->resolve(call->options());
    });
    addMethod("stream", ReturnKind::Callback, [](const CallPtr& call) {
      // The flag in force at resolve() travels with that answer: part 1 is delivered with
      // keepAlive true and part 2 with false.
      call->setKeepAlive(true);
      call->resolve(Json{{"part", 1}});
      call->setKeepAlive(false);
      call->resolve(Json{{"part", 2}});
    });
    addMethod("throws", ReturnKind::Promise,
              [](const CallPtr&) { throw std::runtime_error("boom"); });
    // Lets its call go unanswered; the registry test expects an error answer for it all the same.
    addMethod("forgets", ReturnKind::Promise, [](const CallPtr&) {});
  }
  // No lock guards this, so a test reads it only after shutdown() has returned.
  std::vector<std::thread::id> threads;  // the queue's thread only
};

TEST(ServiceRegistry, DescribesEveryMethodTable) {
  ServiceRegistry registry;
  ASSERT_TRUE(registry.add(std::make_shared<SampleService>()).ok());
  EXPECT_FALSE(registry.add(std::make_shared<SampleService>()).ok());  // same bridge name
  EXPECT_FALSE(registry.add(nullptr).ok());
  // Array order counts in the comparison, so the methods must be described in the order addMethod
  // registered them.
  Json expected = Json::parse(R"([{"name":"Sample","methods":[
      {"name":"echo","returnType":"promise"},{"name":"stream","returnType":"callback"},
      {"name":"throws","returnType":"promise"},{"name":"forgets","returnType":"promise"}]}])");
  EXPECT_EQ(registry.describe(), expected);
  EXPECT_NE(registry.find("Sample"), nullptr);
  // Names are matched with their case: "sample" does not find "Sample".
  EXPECT_EQ(registry.find("sample"), nullptr);
}

TEST(ServiceRegistry, CallsRunOnTheServiceQueueInOrder) {
  auto sink = std::make_shared<RecordingSink>();
  auto service = std::make_shared<SampleService>();
  ServiceRegistry registry;
  ASSERT_TRUE(registry.add(service).ok());
  for (std::uint64_t i = 1; i <= 50; ++i)
    registry.dispatch(i, "Sample", "echo", Json{{"i", i}}, sink);
  auto answers = sink->waitFor(50);
  for (std::uint64_t i = 0; i < 50; ++i) {
    // Call ids start at 1 and indexes at 0, so answers[0] must belong to call 1 and answers[49] to
    // call 50. Any reordering on the queue breaks the match.
    EXPECT_EQ(answers[i].first, i + 1);
    EXPECT_EQ((*answers[i].second.result())["i"], i + 1);
  }
  // Ends the queue's work before the test thread reads service->threads.
  registry.shutdown();
  for (auto id : service->threads) {
    EXPECT_EQ(id, service->threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(ServiceRegistry, KeepAliveAnswersPassThrough) {
  auto sink = std::make_shared<RecordingSink>();
  ServiceRegistry registry;
  ASSERT_TRUE(registry.add(std::make_shared<SampleService>()).ok());
  registry.dispatch(9, "Sample", "stream", Json::object(), sink);
  auto answers = sink->waitFor(2);
  EXPECT_TRUE(answers[0].second.keepAlive);
  EXPECT_FALSE(answers[1].second.keepAlive);
}

// One dispatch that finds no handler, with the error code and the full message it must give.
struct Unknown {
  const char* name;
  const char* service;
  const char* method;
  const char* code;
  const char* message;
};

class UnknownTargets : public ::testing::TestWithParam<Unknown> {};

TEST_P(UnknownTargets, AreRejectedAtOnceWithAClearError) {
  const auto& c = GetParam();
  auto sink = std::make_shared<RecordingSink>();
  ServiceRegistry registry;
  ASSERT_TRUE(registry.add(std::make_shared<SampleService>()).ok());
  registry.dispatch(4, c.service, c.method, Json::object(), sink);
  auto answers = sink->answers();  // synchronous: no queue involved
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0].second.isError());
  EXPECT_EQ(answers[0].second.error()->code, c.code);
  EXPECT_EQ(answers[0].second.error()->message, c.message);
}

// An empty service name is reported like any other unknown one, and "Echo" fails although "echo"
// exists, since method names keep their case too.
INSTANTIATE_TEST_SUITE_P(
    Table, UnknownTargets,
    ::testing::Values(Unknown{"UnknownService", "Nope", "echo", "UNKNOWN_SERVICE",
                              "The service \"Nope\" does not exist."},
                      Unknown{"NoService", "", "echo", "UNKNOWN_SERVICE",
                              "The service \"\" does not exist."},
                      Unknown{"UnknownMethod", "Sample", "nope", "UNKNOWN_METHOD",
                              "The service \"Sample\" has no method \"nope\"."},
                      Unknown{"MethodOfAnotherCase", "Sample", "Echo", "UNKNOWN_METHOD",
                              "The service \"Sample\" has no method \"Echo\"."}),
    CaseName());

TEST(ServiceRegistry, AThrowingOrForgetfulHandlerStillAnswers) {
  // The handler is static and outlives this test, so it is silenced only for the forgotten call
  // and the previous one is put back at the end.
  Call::MisuseHandler previous = Call::setMisuseHandler([](std::string_view) {});
  auto sink = std::make_shared<RecordingSink>();
  ServiceRegistry registry;
  ASSERT_TRUE(registry.add(std::make_shared<SampleService>()).ok());
  registry.dispatch(1, "Sample", "throws", Json::object(), sink);
  registry.dispatch(2, "Sample", "forgets", Json::object(), sink);
  auto answers = sink->waitFor(2);
  ASSERT_TRUE(answers[0].second.isError());
  EXPECT_NE(answers[0].second.error()->message.find("boom"), std::string::npos);
  EXPECT_EQ(answers[1].first, 2u);
  EXPECT_TRUE(answers[1].second.isError());
  Call::setMisuseHandler(previous);
}

TEST(ServiceRegistry, ShutdownFinishesQueuedCalls) {
  // Declared outside the block so that it outlives the registry and can be read after the registry
  // is destroyed.
  auto sink = std::make_shared<RecordingSink>();
  {
    ServiceRegistry registry;
    ASSERT_TRUE(registry.add(std::make_shared<SampleService>()).ok());
    for (std::uint64_t i = 1; i <= 20; ++i)
      registry.dispatch(i, "Sample", "echo", Json::object(), sink);
  }
  // Uses answers() and not waitFor(): all 20 must already be there when the registry's destructor
  // returns.
  EXPECT_EQ(sink->answers().size(), 20u);
}

}  // namespace
}  // namespace cabinet::bridge
