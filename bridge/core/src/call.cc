/*
 * Reads a call's options and passes its answers to the sink. Both resolve and reject build an
 * Answer and go through answer(), where the atomic finished_ flag lets one final answer through,
 * whichever threads compete. The destructor checks the same flag and answers a call that nobody
 * finished. The typed getters look up their key through getValue and test the JSON type before
 * converting, so a wrong type gives nothing instead of an exception.
 */
#include "cabinet/bridge/call.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <utility>

namespace cabinet::bridge {
namespace {

// The process's report of programming errors, to its standard error (or a
// test's handler): one for the process, not a game's state.
std::mutex& misuseMutex() {
  static std::mutex mutex;
  return mutex;
}

Call::MisuseHandler& misuseHandler() {
  static Call::MisuseHandler handler;
  return handler;
}

// Copies the handler under the lock but calls it after the lock is released, so a handler that
// itself calls setMisuseHandler does not deadlock on the mutex.
void reportMisuse(std::string_view what) {
  Call::MisuseHandler handler;
  {
    std::lock_guard lock(misuseMutex());
    handler = misuseHandler();
  }
  if (handler) {
    handler(what);
  } else {
    std::fprintf(stderr, "[Cabinet] programming error: %.*s\n", static_cast<int>(what.size()),
                 what.data());
  }
}

}  // namespace

// Options that are not an object, null included, become an empty object, so every getter then
// finds its key absent.
Call::Call(std::uint64_t id, std::string service, std::string method, Json options,
           std::shared_ptr<AnswerSink> sink)
    : id_(id),
      service_(std::move(service)),
      method_(std::move(method)),
      options_(options.is_object() ? std::move(options) : Json::object()),
      sink_(std::move(sink)) {}

// Runs on whichever thread releases the last reference, so the sink may be called from there.
Call::~Call() {
  if (!finished_.load()) {
    reportMisuse("call " + service_ + "." + method_ + " dropped without a final answer");
    if (sink_) {
      sink_->deliver(id_, Answer{BridgeError{"The call " + service_ + "." + method_ +
                                                 " ended without an answer.",
                                             std::nullopt, std::nullopt, std::nullopt},
                                 false});
    }
  }
}

const Json* Call::getValue(std::string_view key) const {
  auto it = options_.find(key);
  return it == options_.end() ? nullptr : &*it;
}

std::optional<std::string> Call::getString(std::string_view key) const {
  const Json* value = getValue(key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::int64_t> Call::getInt(std::string_view key) const {
  const Json* value = getValue(key);
  if (value == nullptr) return std::nullopt;
  // is_number_integer is true for unsigned values as well, so those are excluded here and
  // range-checked below: 9223372036854775808 gives nothing.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  // A whole value written as a float still counts: 3.0 gives 3, while 3.5 gives nothing.
  if (value->is_number_float()) {
    double d = value->get<double>();
    // 2^63 itself does not fit; everything below it that is whole does.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 ||
        d >= 9223372036854775808.0)
      return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> Call::getNumber(std::string_view key) const {
  const Json* value = getValue(key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  // Integers are converted too, and beyond 2^53 they may be rounded: 9007199254740993 becomes
  // 9007199254740992.
  double d = value->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

bool Call::getBool(std::string_view key, bool fallback) const {
  const Json* value = getValue(key);
  if (value == nullptr || !value->is_boolean()) return fallback;
  return value->get<bool>();
}

const Json* Call::getObject(std::string_view key) const {
  const Json* value = getValue(key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

const Json* Call::getArray(std::string_view key) const {
  const Json* value = getValue(key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

// The flag is read at this moment, so setKeepAlive must come before the answer it is meant for; a
// repeated call ends once it is set back to false and resolved again.
void Call::resolve(Json result) {
  answer(Answer{std::move(result), keepAlive()});
}

void Call::resolve() {
  answer(Answer{Answer::Empty{}, keepAlive()});
}

void Call::reject(BridgeError error) {
  // A rejection always ends the call.
  answer(Answer{std::move(error), false});
}

void Call::reject(std::string message, std::optional<std::string> code) {
  reject(BridgeError{std::move(message), std::move(code), std::nullopt, std::nullopt});
}

// For a final answer, exchange tests and sets the flag in one step, so of two threads finishing
// together only one sees false and delivers. An intermediate answer leaves the flag alone.
void Call::answer(Answer answer) {
  if (answer.keepAlive) {
    if (finished_.load()) {
      reportMisuse("intermediate answer after the final answer of " + service_ + "." + method_);
      return;
    }
  } else if (finished_.exchange(true)) {
    reportMisuse("second final answer to " + service_ + "." + method_);
    return;
  }
  if (sink_) sink_->deliver(id_, std::move(answer));
}

Call::MisuseHandler Call::setMisuseHandler(MisuseHandler handler) {
  std::lock_guard lock(misuseMutex());
  return std::exchange(misuseHandler(), std::move(handler));
}

}  // namespace cabinet::bridge
