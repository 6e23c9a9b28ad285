#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cabinet/bridge/answer.h"
#include "cabinet/bridge/call.h"
#include "cabinet/bridge/json.h"
#include "cabinet/files/file_service.h"

namespace cabinet::faults {

namespace fs = std::filesystem;
using bridge::Answer;
using bridge::Json;

// Keeps every answer; lets a test wait for the final one (downloads answer
// from their transfer thread).
class AnswerLog : public bridge::AnswerSink {
 public:
  void deliver(std::uint64_t, Answer answer) override;
  // The answers so far, once a final one has come (or after `seconds`).
  std::vector<Answer> waitForFinal(int seconds = 60);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

// Serves GET requests on 127.0.0.1 with a body of `bodySize` bytes ('d'),
// one connection at a time, until destroyed.
class BodyServer {
 public:
  explicit BodyServer(std::size_t bodySize);
  ~BodyServer();
  std::string url(const std::string& path = "/file.bin") const;

 private:
  void serve();
  int listener_ = -1;
  int port_ = 0;
  std::size_t bodySize_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A storage container laid out as the shell makes it, with a service on it.
class Container {
 public:
  Container();
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  const fs::path& root() const { return root_; }
  fs::path docs() const { return root_ / "Documents"; }
  fs::path caches() const { return root_ / "Library" / "Caches"; }
  fs::path tmp() const { return root_ / "tmp"; }

  // Every answer of one call, waiting for the final one.
  std::vector<Answer> callAll(const std::string& method, Json options);
  // The one answer of a single-answer call.
  Answer call(const std::string& method, Json options);

  static void put(const fs::path& path, const std::string& bytes);
  static std::string contents(const fs::path& path);
  // Names in `folder` (none when it cannot be read).
  static std::vector<std::string> names(const fs::path& folder);

 private:
  fs::path root_;
  std::shared_ptr<files::FileService> service_;
  std::uint64_t ids_ = 0;
};

// The code of an error answer, or "<resolved>" for a success.
std::string codeOf(const Answer& answer);
std::string messageOf(const Answer& answer);

}  // namespace cabinet::faults
