#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "cabinet/base/unique_fd.h"

namespace cabinet::app {

// The last part of what the game and the shell printed, kept in the storage
// container's root (DIR/console.log), where no service reaches, so a page
// that empties its folders keeps it. Bounded: once the file would pass
// kPartBytes it becomes DIR/console.log.1 (replacing the one before) and a new
// file starts, so the two hold between kPartBytes and twice that of the
// newest lines. Runs are appended, each after a line saying when it started.
// DIR/console.log of the storage container DIR.
inline std::filesystem::path consoleLogPath(const std::filesystem::path& dataDir) {
  return dataDir / "console.log";
}

class ConsoleLog {
 public:
  static constexpr std::size_t kPartBytes = 512 * 1024;

  // Only a plain file of its own is written to: when anything else holds
  // `file`'s place (a link of either kind, a FIFO, a folder), the lines go
  // to a fresh file beside it, or nowhere when none can be made.
  explicit ConsoleLog(std::filesystem::path file, std::size_t partBytes = kPartBytes);

  // Appends one line (its '\n' included). A line that cannot be written is
  // lost; the game goes on.
  void append(std::string_view line);

  // Where the lines go; empty when nowhere.
  const std::filesystem::path& file() const noexcept { return file_; }
  // What the shell says once when the lines do not go where they were
  // meant to (where they go instead, or that they are not kept); empty
  // when they do.
  const std::string& notice() const noexcept { return notice_; }
  int fd() const noexcept { return fd_.get(); }

 private:
  void rotate();

  std::filesystem::path file_;
  std::size_t partBytes_;
  base::UniqueFd fd_;
  std::size_t size_ = 0;
  std::string notice_;
};

}  // namespace cabinet::app
