// Any bytes the page can post, through decoding and dispatch to a registry of
// one trivial service. Properties: a message that names a key twice in any
// object is never accepted; a refusal or a close yields no answer; a call
// yields exactly one final answer (after any intermediate ones), never a
// misuse of the call model; and every answer encodes into a delivery that
// reassembles to the same item.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cabinet/bridge/answer.h"
#include "cabinet/bridge/call.h"
#include "cabinet/bridge/delivery_encoding.h"
#include "cabinet/bridge/json.h"
#include "cabinet/bridge/page_message.h"
#include "cabinet/bridge/service.h"
#include "cabinet/bridge/service_registry.h"

namespace {

using namespace cabinet::bridge;

constexpr std::string_view kSecret = "fuzz-secret";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}

// Each method stands for one way a real handler ends.
class TrivialService : public Service {
 public:
  TrivialService() : Service("Echo", "EchoPlugin") {
    addMethod("echo", ReturnKind::Promise,
              [](const CallPtr& call) { call->resolve(call->options()); });
    addMethod("empty", ReturnKind::Promise, [](const CallPtr& call) { call->resolve(); });
    addMethod("fail", ReturnKind::Promise, [](const CallPtr& call) {
      call->reject(call->getString("message").value_or("failed"), call->getString("code"));
    });
    addMethod("throw", ReturnKind::Promise,
              [](const CallPtr&) { throw std::runtime_error("boom"); });
    addMethod("forget", ReturnKind::Promise, [](const CallPtr&) {});
    addMethod("twice", ReturnKind::Promise, [](const CallPtr& call) {
      call->resolve();
      call->resolve();  // misuse the model must swallow
    });
    addMethod("stream", ReturnKind::Callback, [](const CallPtr& call) {
      const std::int64_t n = call->getInt("count").value_or(2);
      for (std::int64_t i = 0; i < n % 8; ++i) {
        call->setKeepAlive(true);
        call->resolve(Json{{"i", i}});
      }
      call->setKeepAlive(false);
      call->resolve(Json{{"done", true}});
    });
  }
};

class RecordingSink : public AnswerSink {
 public:
  void deliver(std::uint64_t callId, Answer answer) override {
    std::lock_guard lock(mutex_);
    answers_.push_back({callId, std::move(answer)});
    changed_.notify_all();
  }

  // Waits until a final answer has come, or gives up after a generous bound.
  std::vector<std::pair<std::uint64_t, Answer>> takeUntilFinal() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] {
      for (const auto& [id, answer] : answers_)
        if (!answer.keepAlive) return true;
      return false;
    });
    return std::exchange(answers_, {});
  }

  std::vector<std::pair<std::uint64_t, Answer>> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(answers_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::uint64_t, Answer>> answers_;
};

// Counts the keys the text names, every one, as a parser that keeps the last
// of two equal keys would not.
struct KeyCounter : nlohmann::json_sax<Json> {
  std::size_t keys = 0;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override {
    ++keys;
    return true;
  }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

std::size_t membersOf(const Json& value) {
  std::size_t count = value.is_object() ? value.size() : 0;
  if (value.is_structured())
    for (const Json& child : value) count += membersOf(child);
  return count;
}

// Whether some object of the (valid JSON) text names a key twice.
bool namesAKeyTwice(std::string_view bytes) {
  Json kept = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (kept.is_discarded()) return false;
  KeyCounter counter;
  if (!Json::sax_parse(bytes.begin(), bytes.end(), &counter)) return false;
  return counter.keys != membersOf(kept);
}

std::mutex misuseMutex;
std::vector<std::string> misuses;

// Puts the moved-out strings back where "strings" says they belong.
Json reassemble(const EncodedDelivery& delivery) {
  Json item = Json::parse(delivery.skeleton, nullptr, false);
  if (item.is_discarded()) fail("delivery skeleton is not JSON: " + delivery.skeleton);
  if (delivery.bodies.empty()) return item;
  const Json& paths = item.at("strings");
  if (paths.size() != delivery.bodies.size()) fail("strings and bodies differ in count");
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Json* at = &item;
    for (const Json& step : paths[i])
      at = step.is_string() ? &(*at)[step.get<std::string>()] : &(*at)[step.get<std::size_t>()];
    if (!at->is_null()) fail("a moved-out string left something behind");
    *at = delivery.bodies[i];
  }
  item.erase("strings");
  return item;
}

void checkEncoding(std::uint64_t id, const Answer& answer) {
  const Json item = answerItem(id, answer);
  for (std::size_t threshold : {kNoBodies, std::size_t{0}, std::size_t{8}}) {
    const EncodedDelivery delivery = encodeDelivery(item, threshold);
    if (reassemble(delivery) != item) fail("delivery does not reassemble to the answer");
    const Json sequenced = Json::parse(withSequence(delivery.skeleton, 7), nullptr, false);
    if (sequenced.is_discarded() || sequenced.value("seq", 0) != 7)
      fail("sequence number not prepended cleanly");
  }
}

struct Bridge {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  ServiceRegistry registry;
  Bridge() {
    Call::setMisuseHandler([](std::string_view what) {
      std::lock_guard lock(misuseMutex);
      misuses.emplace_back(what);
    });
    if (!registry.add(std::make_shared<TrivialService>()).ok()) std::abort();
  }
};

Bridge& bridge() {
  static Bridge* instance = new Bridge;  // lives for the whole run; never torn down mid-input
  return *instance;
}

std::size_t takeMisuses(bool allowSecondAnswer, bool allowDropped) {
  std::lock_guard lock(misuseMutex);
  std::size_t unexpected = 0;
  for (const auto& what : misuses) {
    const bool second = what.find("second final answer") != std::string::npos;
    const bool dropped = what.find("dropped without a final answer") != std::string::npos;
    if (!(second && allowSecondAnswer) && !(dropped && allowDropped)) ++unexpected;
  }
  misuses.clear();
  return unexpected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bridge& b = bridge();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  PageMessage message = decodePageMessage(bytes, kSecret);
  if (!std::holds_alternative<PageRefusal>(message) && namesAKeyTwice(bytes))
    fail("a message that names a key twice was accepted");

  auto* call = std::get_if<PageCall>(&message);
  if (call == nullptr) {
    if (!b.sink->take().empty()) fail("a refused or close message was answered");
    return 0;
  }
  if (!call->options.is_object()) fail("decoded options are not an object");
  const std::uint64_t id = call->id;
  const std::string method = call->method;
  b.registry.dispatch(id, call->service, call->method, std::move(call->options), b.sink);

  auto answers = b.sink->takeUntilFinal();
  std::size_t finals = 0;
  for (const auto& [answerId, answer] : answers) {
    if (answerId != id) fail("an answer carries another call's id");
    if (finals > 0) fail("an answer came after the final one");
    if (!answer.keepAlive) ++finals;
    checkEncoding(answerId, answer);
  }
  if (finals != 1) fail("expected exactly one final answer, got " + std::to_string(finals));
  // The queue is serial: once a barrier call is answered, the fuzzed handler
  // has returned, and any stray answer it gave late is already recorded.
  constexpr std::uint64_t kBarrier = ~std::uint64_t{0};
  b.registry.dispatch(kBarrier, "Echo", "empty", Json::object(), b.sink);
  for (const auto& [answerId, answer] : b.sink->takeUntilFinal()) {
    if (answerId != kBarrier) fail("an answer arrived after the final one");
  }
  if (takeMisuses(call->service == "Echo" && method == "twice",
                  call->service == "Echo" && method == "forget") != 0)
    fail("the call model reported an unexpected misuse");
  return 0;
}
