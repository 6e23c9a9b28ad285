/*
 * Carries a file call from its arguments to its answer. The resolve steps fetch the back end, read
 * the paths and turn them into locations; when one fails it has already rejected the call, so a
 * handler that gets nothing back must simply return. The answer methods then turn an outcome into
 * a result or a rejection, and runHandler() wraps the whole handler to catch what it throws.
 */
#include "call_frame.h"

#include <glib.h>

#include <new>

#include "cabinet/base/object_ptr.h"
#include "locations.h"
#include "storage_backend.h"

namespace cabinet::files {
namespace {

// Messages are JSON text; a decoded path may hold bytes that are not UTF-8.
std::string validText(const std::string& text) {
  // The length is passed, so a NUL inside the text counts as invalid too, and the repair puts
  // U+FFFD in place of bad bytes.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  glib::CharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid.get();
}

}  // namespace

void CallFrame::reject(const FileError& error) {
  call_->reject(validText(error.message()), error.code());
}

bool CallFrame::backendReady() {
  // Kept for the steps that follow, so both paths of a call resolve against the same back end even
  // if load() replaces the service's meanwhile.
  backend_ = service_.storageBackend();
  if (!backend_) reject(FileError::serviceNotReady());
  return backend_ != nullptr;
}

std::optional<ResolvedUrl> CallFrame::resolvePath() {
  if (!backendReady()) return std::nullopt;
  const auto path = call_->getString("path");
  if (!path) {
    rejectInvalidInput();
    return std::nullopt;
  }
  auto resolved = backend_->resolve(*path, readSearchPath(*call_));
  if (!resolved.ok()) {
    reject(FileError::invalidPath(*path, resolved.error().description));
    return std::nullopt;
  }
  return std::move(resolved.value());
}

std::optional<std::pair<ResolvedUrl, ResolvedUrl>> CallFrame::resolveSourceAndDestination() {
  if (!backendReady()) return std::nullopt;
  const auto from = call_->getString("from");
  const auto to = call_->getString("to");
  if (!from || !to) {
    rejectInvalidInput();
    return std::nullopt;
  }
  const SearchPath sourceSearchPath = readSearchPath(*call_);
  auto source = backend_->resolve(*from, sourceSearchPath);
  if (!source.ok()) {
    reject(FileError::invalidPath(*from, source.error().description));
    return std::nullopt;
  }
  // The source's search path is handed on for reading the destination's. With two bad paths only
  // the source is reported, since it is resolved first and the call is rejected once.
  auto destination = backend_->resolve(*to, readDestinationSearchPath(*call_, sourceSearchPath));
  if (!destination.ok()) {
    reject(FileError::invalidPath(*to, destination.error().description));
    return std::nullopt;
  }
  return std::pair{std::move(source.value()), std::move(destination.value())};
}

// `first` serves only the failure message, which names its text even when the operation had two
// paths.
void CallFrame::answer(Outcome<bridge::Json>&& outcome, const ResolvedUrl& first) {
  if (!outcome.ok()) {
    return reject(FileError::fromFailure(outcome.error(), call_->method(), first.text));
  }
  call_->setKeepAlive(false);
  call_->resolve(std::move(outcome.value()));
}

void CallFrame::answer(Outcome<Done>&& outcome, const ResolvedUrl& first) {
  if (!outcome.ok()) {
    return reject(FileError::fromFailure(outcome.error(), call_->method(), first.text));
  }
  call_->setKeepAlive(false);
  call_->resolve();
}

// Keeps the call alive so that more results can follow; a later answer() with a good outcome turns
// that off again before the last one.
void CallFrame::answerPart(bridge::Json result) {
  call_->setKeepAlive(true);
  call_->resolve(std::move(result));
}

void runHandler(const bridge::CallPtr& call, const std::function<void()>& handler) noexcept {
  std::string cause;
  try {
    handler();
    return;
  } catch (const std::bad_alloc&) {
    cause = "There is not enough memory for this operation.";
  } catch (const std::exception& e) {
    cause = e.what();
  } catch (...) {
    cause = "Unexpected failure.";
  }
  try {
    // A handler may throw after it has answered, and a finished call must not be answered again.
    if (!call->finished()) {
      const FileError error = FileError::operationFailed(call->method(), cause);
      call->reject(validText(error.message()), error.code());
    }
  } catch (...) {
  }
}

}  // namespace cabinet::files
