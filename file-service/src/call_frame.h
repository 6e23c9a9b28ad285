#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "cabinet/bridge/call.h"
#include "cabinet/bridge/json.h"
#include "cabinet/files/file_service.h"
#include "file_errors.h"
#include "path_resolution.h"

namespace cabinet::files {

// The frame every path-based call runs in, after reading its own options:
// obtain the storage back end, resolve the path or paths, then answer. A step
// that fails answers the call with its file-service error.
class CallFrame {
 public:
  CallFrame(const bridge::CallPtr& call, FileService& service) : call_(call), service_(service) {}

  // Rejects with the error's message and code, nothing else.
  void reject(const FileError& error);
  void rejectInvalidInput() { reject(FileError::invalidInput(call_->method())); }

  // "path" with "directory".
  std::optional<ResolvedUrl> resolvePath();
  // "from" with "directory", then "to" with "toDirectory".
  std::optional<std::pair<ResolvedUrl, ResolvedUrl>> resolveSourceAndDestination();

  // The final answer: the result, or the failure mapped against the call's
  // first resolved URL.
  void answer(Outcome<bridge::Json>&& outcome, const ResolvedUrl& first);
  // The final answer without a result object.
  void answer(Outcome<Done>&& outcome, const ResolvedUrl& first);
  // An intermediate answer; the call stays open.
  void answerPart(bridge::Json result);

 private:
  [[nodiscard]] bool backendReady();

  const bridge::CallPtr& call_;
  FileService& service_;
  std::shared_ptr<const StorageBackend> backend_;
};

// Runs a handler so that nothing it throws reaches the bridge: an escaped
// failure still answers the call.
void runHandler(const bridge::CallPtr& call, const std::function<void()>& handler) noexcept;

}  // namespace cabinet::files
