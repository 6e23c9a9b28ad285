#pragma once

#include <cstddef>
#include <filesystem>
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

  explicit ConsoleLog(std::filesystem::path file, std::size_t partBytes = kPartBytes);

  // Appends one line (its '\n' included). A line that cannot be written is
  // lost; the game goes on.
  void append(std::string_view line);

  const std::filesystem::path& file() const noexcept { return file_; }

 private:
  void open();

  std::filesystem::path file_;
  std::size_t partBytes_;
  base::UniqueFd fd_;
  std::size_t size_ = 0;
};

}  // namespace cabinet::app
