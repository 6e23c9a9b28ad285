#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cabinet/bridge/answer.h"
#include "cabinet/bridge/bridge_error.h"
#include "cabinet/bridge/json.h"

namespace cabinet::bridge {

// One call from the page to a native service: the method name, the options
// object, and the way back. Options are read through typed getters; a value of
// the wrong type counts as absent.
//
// A call is answered exactly once, unless its keep-alive flag is set before an
// answer, which makes that answer intermediate. Answers may be given from any
// thread. A second final answer is a programming error: it is reported to the
// misuse handler and never reaches the page. A call dropped without a final
// answer is answered with a bridge error, so the page never hangs.
class Call {
 public:
  Call(std::uint64_t id, std::string service, std::string method, Json options,
       std::shared_ptr<AnswerSink> sink);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  std::uint64_t id() const noexcept { return id_; }
  const std::string& service() const noexcept { return service_; }
  const std::string& method() const noexcept { return method_; }
  const Json& options() const noexcept { return options_; }

  // Typed getters. Absent, null or of another type: nothing (or the fallback).
  std::optional<std::string> getString(std::string_view key) const;
  // A whole number: a JSON number without fraction that fits in 64 bits.
  std::optional<std::int64_t> getInt(std::string_view key) const;
  // Any finite number, fractions included.
  std::optional<double> getNumber(std::string_view key) const;
  bool getBool(std::string_view key, bool fallback) const;
  const Json* getObject(std::string_view key) const;
  const Json* getArray(std::string_view key) const;
  // Any value, null included; nullptr only when the key is absent.
  const Json* getValue(std::string_view key) const;
  bool has(std::string_view key) const { return getValue(key) != nullptr; }

  void setKeepAlive(bool keepAlive) noexcept { keepAlive_.store(keepAlive); }
  bool keepAlive() const noexcept { return keepAlive_.load(); }

  void resolve(Json result);  // resolve with a result object
  void resolve();             // resolve with no result object
  void reject(BridgeError error);
  void reject(std::string message, std::optional<std::string> code = std::nullopt);

  // True once a final answer has been given.
  bool finished() const noexcept { return finished_.load(); }

  // Reports misuse of the call model (a second final answer, a call dropped
  // unanswered). The default writes a line to standard error; tests install a
  // recorder. Returns the previous handler.
  using MisuseHandler = std::function<void(std::string_view what)>;
  static MisuseHandler setMisuseHandler(MisuseHandler handler);

 private:
  void answer(Answer answer);

  const std::uint64_t id_;
  const std::string service_;
  const std::string method_;
  const Json options_;
  const std::shared_ptr<AnswerSink> sink_;
  std::atomic<bool> keepAlive_{false};
  std::atomic<bool> finished_{false};
};

using CallPtr = std::shared_ptr<Call>;

}  // namespace cabinet::bridge
