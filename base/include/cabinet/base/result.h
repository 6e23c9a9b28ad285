#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace cabinet {

// Why something failed, in words a player or developer can act on.
struct Error {
  std::string message;
};

// Makes an Error from its message: `return fail("no index.html in " + root);`
inline Error fail(std::string message) {
  return Error{std::move(message)};
}

// A value or the reason there is none. [[nodiscard]]: an ignored result does
// not compile (with -Werror), so no failure passes unseen. `E` is an Error
// unless a layer's failures say more (the file service's carry the page's
// error code).
template <class T = void, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// Success with nothing to give back, or the reason of the failure.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}

  bool ok() const noexcept { return !error_; }
  explicit operator bool() const noexcept { return ok(); }
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

}  // namespace cabinet
