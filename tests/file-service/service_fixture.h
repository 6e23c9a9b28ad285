/*
 * Gives each test a throwaway container on disk with a FileService on it, and runs service methods
 * by name without the bridge around them. A call goes to the method's handler with its own sink,
 * which collects the answers; callAll returns them all, call expects exactly one, and result also
 * expects success and unwraps the JSON. The two macros check failed answers.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "cabinet/bridge/answer.h"
#include "cabinet/bridge/call.h"
#include "cabinet/files/file_service.h"

namespace cabinet::files::testing {

namespace fs = std::filesystem;
using bridge::Answer;
using bridge::Json;

// Keeps every answer a call gives, in order.
class RecordingSink : public bridge::AnswerSink {
 public:
  void deliver(std::uint64_t, Answer answer) override {
    // The lock lets answers arrive on one thread while another takes them.
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  std::vector<Answer> take() {
    std::lock_guard lock(mutex_);
    // Leaves the list empty, so a second take returns only what came in between.
    return std::exchange(answers_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Answer> answers_;
};

// A fresh storage container laid out as the shell makes it, and a service on it.
class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() {
    std::string pattern = (fs::temp_directory_path() / "cabinet-files-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    for (const char* dir : {"Documents", "Library", "Library/Caches", "tmp"}) {
      fs::create_directories(root_ / dir);
    }
    service_ = std::make_shared<FileService>(root_, std::make_shared<DownloadEngine>());
    service_->load();
  }
  ~ServiceTest() override {
    std::error_code ignored;
    // A test may have taken away rights on the container, which would stop its removal. Errors go
    // to a variable because a destructor must not throw.
    fs::permissions(root_, fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }

  // Every answer of one call.
  std::vector<Answer> callAll(const std::string& method, Json options,
                              const std::shared_ptr<FileService>& service = nullptr) {
    auto& target = service ? service : service_;
    auto sink = std::make_shared<RecordingSink>();
    {
      auto call =
          std::make_shared<bridge::Call>(++ids_, "Filesystem", method, std::move(options), sink);
      const auto* entry = target->findMethod(method);
      EXPECT_NE(entry, nullptr) << method;
      if (entry) entry->handler(call);
      // Checked as soon as the handler returns, so a method that answers later from another thread
      // fails here.
      EXPECT_TRUE(call->finished()) << method << " left its call unanswered";
    }
    return sink->take();
  }

  // The one answer of a single-answer call.
  Answer call(const std::string& method, Json options,
              const std::shared_ptr<FileService>& service = nullptr) {
    auto answers = callAll(method, std::move(options), service);
    EXPECT_EQ(answers.size(), 1u) << method;
    if (answers.empty()) return Answer{Answer::Empty{}, false};
    return std::move(answers.back());
  }

  Json result(const std::string& method, Json options) {
    Answer answer = call(method, std::move(options));
    if (answer.isError()) {
      ADD_FAILURE() << method << " failed: " << answer.error()->message;
      // Becomes a null JSON value, with the failure already recorded.
      return nullptr;
    }
    // A single answer must also be the last one, so it may not ask to keep the call open.
    EXPECT_FALSE(answer.keepAlive);
    return answer.result() ? *answer.result() : Json();
  }

  fs::path docs() const { return root_ / "Documents"; }
  const fs::path& root() const { return root_; }
  // The file URL text of a path in the container (no percent-encoding needed).
  std::string url(const fs::path& path) const { return "file://" + path.string(); }

  static void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string contents(const fs::path& path) {
    // A file that cannot be opened reads as "", just like an empty one; check existence separately
    // where that matters.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::shared_ptr<FileService> service_;

 private:
  fs::path root_;
  std::uint64_t ids_ = 0;
};

#define EXPECT_FILE_ERROR(answer, expectedCode, expectedMessage)    \
  do {                                                              \
    const ::cabinet::bridge::Answer& a_ = (answer);                 \
    ASSERT_TRUE(a_.isError()) << "expected " << (expectedCode);     \
    EXPECT_EQ(a_.error()->code.value_or("<none>"), (expectedCode)); \
    EXPECT_EQ(a_.error()->message, (expectedMessage));              \
    EXPECT_FALSE(a_.error()->underlying.has_value());               \
    EXPECT_FALSE(a_.error()->data.has_value());                     \
  } while (0)

// For errors whose wording is not fixed: only the code is compared, and the message is printed on
// a mismatch.
#define EXPECT_FILE_CODE(answer, expectedCode)                                             \
  do {                                                                                     \
    const ::cabinet::bridge::Answer& a_ = (answer);                                        \
    ASSERT_TRUE(a_.isError()) << "expected " << (expectedCode);                            \
    EXPECT_EQ(a_.error()->code.value_or("<none>"), (expectedCode)) << a_.error()->message; \
  } while (0)

}  // namespace cabinet::files::testing
