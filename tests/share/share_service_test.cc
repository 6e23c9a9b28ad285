/*
 * Drives the share service from call to answer with a fake host and a presenter that only records.
 * A share call with items is queued on GLib's default main context, so tests make the call, drain
 * the context, and then look at the presenter or finish the share through the stored callback.
 * Calls without items, and canShare, are answered before any draining. The last test leaves the
 * service out and checks directly how an outcome becomes an answer.
 */
#include "cabinet/share/share_service.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

#include "recording_sink.h"

namespace cabinet::share {
namespace {

using bridge::Json;
using testing::makeCall;
using testing::RecordingSink;

// Offers the service an empty configuration and discards events, since no test here looks at them.
class FakeHost : public bridge::ServiceHost {
 public:
  void emitEvent(std::string_view, std::string_view, Json) override {}
  const bridge::InstanceConfiguration& instanceConfiguration() const override { return config_; }

 private:
  bridge::InstanceConfiguration config_;
};

// Stands in for the screen: records what it was asked to present.
class RecordingPresenter : public SharePresenter {
 public:
  // Keeps the callback instead of running it, so a test decides when the share finishes and with
  // what outcome. The returned value is whatever the test put in result beforehand.
  Result present(const ShareRequest& request,
                 std::function<void(const ShareOutcome&)> onOutcome) override {
    presentedOn = std::this_thread::get_id();
    requests.push_back(request);
    this->onOutcome = std::move(onOutcome);
    return result;
  }
  Result result = Result::Presented;
  std::vector<ShareRequest> requests;
  std::function<void(const ShareOutcome&)> onOutcome;
  std::thread::id presentedOn;
};

// Runs what is ready on the default context without blocking, and ends once an iteration
// dispatches nothing. The thread that calls it plays the part of the main thread.
void drainMainContext() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class ShareServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default context is shared by the whole process, so work queued by an earlier test could
    // otherwise run inside this one.
    drainMainContext();
    service->attach(host);
  }
  bridge::CallPtr call(const char* method, const char* options) {
    return makeCall(sink, method, Json::parse(options));
  }
  // The method name must be in the service's table, because the lookup result is dereferenced
  // unchecked.
  void handle(const bridge::CallPtr& c) { service->findMethod(c->method())->handler(c); }
  // The reference points into the fixture's answers member and holds until the next call, which
  // overwrites that list. If nothing was delivered, the count check fails without stopping the
  // test, and an empty answer is added so that front() stays valid.
  const bridge::Answer& onlyAnswer() {
    answers = sink->answers();
    EXPECT_EQ(answers.size(), 1u);
    if (answers.empty()) answers.push_back(bridge::Answer{bridge::Answer::Empty{}});
    return answers.front();
  }
  std::string rejection() {
    const bridge::Answer& answer = onlyAnswer();
    return answer.isError() ? answer.error()->message : "(not rejected)";
  }

  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
  std::shared_ptr<ShareService> service = std::make_shared<ShareService>(presenter);
  std::vector<bridge::Answer> answers;
};

TEST_F(ShareServiceTest, MethodTable) {
  EXPECT_EQ(service->bridgeName(), "Share");
  EXPECT_EQ(service->describeMethods(),
            Json::parse(R"([{"name": "canShare", "returnType": "promise"},
                            {"name": "share", "returnType": "promise"}])"));
}

TEST_F(ShareServiceTest, CanShareIsAlwaysTrue) {
  for (const char* options : {"{}", R"({"text": 1, "url": "x"})"}) {
    // A fresh sink for each round, because onlyAnswer expects exactly one answer in it. The
    // context is not drained here, so the answer has to arrive during the call itself.
    sink = std::make_shared<RecordingSink>();
    handle(call("canShare", options));
    const bridge::Answer& answer = onlyAnswer();
    ASSERT_NE(answer.result(), nullptr) << options;
    EXPECT_EQ(*answer.result(), Json::parse(R"({"value": true})"));
  }
}

TEST_F(ShareServiceTest, NoItemsIsRefusedAtOnce) {
  for (const char* options : {"{}", R"({"title": "T"})", R"({"url": "nope", "files": [1]})"}) {
    sink = std::make_shared<RecordingSink>();
    handle(call("share", options));
    EXPECT_EQ(rejection(), kNoItemsMessage) << options;
  }
  // Draining shows that nothing was queued either: a share scheduled in spite of the rejection
  // would reach the presenter now.
  drainMainContext();
  EXPECT_TRUE(presenter->requests.empty());
}

// Follows one share through its stages: nothing is presented or answered during the call, draining
// presents it, and only the outcome callback brings the answer.
TEST_F(ShareServiceTest, PresentsLaterOnTheMainContextWithTheItemsAndSubject) {
  handle(call("share", R"({"text": "t", "url": "https://e.com/", "title": "S"})"));
  EXPECT_TRUE(presenter->requests.empty()) << "presented inline, not handed to the main thread";
  EXPECT_TRUE(sink->answers().empty());
  drainMainContext();
  ASSERT_EQ(presenter->requests.size(), 1u);
  EXPECT_EQ(presenter->requests[0].items,
            (std::vector<ShareItem>{ShareItem::text("t"), ShareItem::url("https://e.com/")}));
  EXPECT_EQ(presenter->requests[0].subject, "S");
  EXPECT_TRUE(sink->answers().empty()) << "answered before the sheet finished";

  presenter->onOutcome(ShareOutcome::done("copy"));
  const bridge::Answer& answer = onlyAnswer();
  ASSERT_NE(answer.result(), nullptr);
  EXPECT_EQ(*answer.result(), Json::parse(R"({"activityType": "copy"})"));
}

TEST_F(ShareServiceTest, CallFromAWorkerIsPresentedOnTheMainThread) {
  std::thread worker([&] { handle(call("share", R"({"text": "t"})")); });
  // Joining first means the call has been fully handled before the presenter is inspected, and
  // leaves no second thread touching the recorded data.
  worker.join();
  EXPECT_TRUE(presenter->requests.empty());
  drainMainContext();
  ASSERT_EQ(presenter->requests.size(), 1u);
  // The draining thread presents the share, not the worker that made the call.
  EXPECT_EQ(presenter->presentedOn, std::this_thread::get_id());
  presenter->onOutcome(ShareOutcome::canceled());
  EXPECT_EQ(rejection(), kCanceledMessage);
}

TEST_F(ShareServiceTest, PresenterRefusals) {
  const std::pair<SharePresenter::Result, const char*> cases[] = {
      {SharePresenter::Result::SharingInProgress, kInProgressMessage},
      {SharePresenter::Result::NoWindow, kNoWindowMessage},
  };
  for (const auto& [result, message] : cases) {
    sink = std::make_shared<RecordingSink>();
    // Set before draining, since present runs and reads it only then.
    presenter->result = result;
    handle(call("share", R"({"text": "t"})"));
    drainMainContext();
    EXPECT_EQ(rejection(), message);
  }
}

// A queued share must not own the service. With the fixture's reference gone the service is
// destroyed at once, yet the queued work still runs and rejects the call, so the caller is not
// left waiting.
TEST_F(ShareServiceTest, ReleasedServiceIsNotKeptAliveAndAnswers) {
  handle(call("share", R"({"text": "t"})"));
  std::weak_ptr<ShareService> weak = service;
  service.reset();
  EXPECT_TRUE(weak.expired()) << "the scheduled share keeps the service alive";
  drainMainContext();
  EXPECT_EQ(rejection(), kNoServiceMessage);
  EXPECT_TRUE(presenter->requests.empty());
}

TEST_F(ShareServiceTest, UnattachedServiceAnswers) {
  handle(call("share", R"({"text": "t"})"));
  // The host was attached in SetUp and goes away after the call but before the queued share runs.
  // This works only while the service holds no owning reference to it; the call is then rejected
  // and not left open.
  host.reset();
  drainMainContext();
  EXPECT_EQ(rejection(), kNoBridgeMessage);
}

TEST(ShareOutcome, MapsToAnswers) {
  bridge::UnderlyingError failure{"g-io-error-quark", 15, "Operation not supported"};
  struct Case {
    const char* name;
    ShareOutcome outcome;
    std::optional<Json> result;
    const char* message;
    bool withUnderlying;
  };
  // The order of precedence shows in the rows: an error beats completed, and without an error
  // anything not completed counts as canceled, even when an activity was chosen. A completed share
  // with no activity reports an empty string, so the key is always there on success.
  const Case cases[] = {
      {"completed", ShareOutcome::done("save"), Json{{"activityType", "save"}}, nullptr, false},
      {"completed, no activity",
       {std::nullopt, true, std::nullopt},
       Json{{"activityType", ""}},
       nullptr,
       false},
      {"dismissed", ShareOutcome::canceled(), std::nullopt, kCanceledMessage, false},
      {"chosen, not completed",
       {"open", false, std::nullopt},
       std::nullopt,
       kCanceledMessage,
       false},
      {"failed", ShareOutcome::failed("open", failure), std::nullopt, kErrorSharingMessage, true},
      {"error wins over completed",
       {"open", true, failure},
       std::nullopt,
       kErrorSharingMessage,
       true},
  };
  for (const auto& c : cases) {
    auto sink = std::make_shared<RecordingSink>();
    auto call = makeCall(sink, "share", Json::object());
    answerShareOutcome(*call, c.outcome);
    auto answers = sink->answers();
    ASSERT_EQ(answers.size(), 1u) << c.name;
    if (c.result) {
      ASSERT_NE(answers[0].result(), nullptr) << c.name;
      EXPECT_EQ(*answers[0].result(), *c.result) << c.name;
      // Success rows carry a null message, so they must skip the error checks below.
      continue;
    }
    ASSERT_TRUE(answers[0].isError()) << c.name;
    const bridge::BridgeError& error = *answers[0].error();
    EXPECT_EQ(error.message, c.message) << c.name;
    // No rejection carries a code of its own; the details of a failure travel in the underlying
    // error.
    EXPECT_EQ(error.code, std::nullopt) << c.name;
    EXPECT_EQ(error.underlying.has_value(), c.withUnderlying) << c.name;
    if (c.withUnderlying) {
      EXPECT_EQ(error.underlying->domain, failure.domain) << c.name;
      EXPECT_EQ(error.underlying->message, failure.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace cabinet::share
