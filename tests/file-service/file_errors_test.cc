/*
 * Pins the codes and exact texts of the service's errors, without running the service or touching
 * a file. One table builds each error through its own factory. The other passes low-level storage
 * failures through FileError::fromFailure, together with the method name and the item's URL, and
 * checks which error comes out.
 */
#include "file_errors.h"

#include <gtest/gtest.h>

namespace cabinet::files {
namespace {

// One row: an error already built, with the code and the full message it must carry.
struct ErrorCase {
  FileError error;
  const char* code;
  const char* message;
};

TEST(FileErrors, CodesAndMessages) {
  // Empty arguments change the sentence instead of leaving empty quotes in it:
  // fileNotFound("stat", "") drops the whole "at '...'" part, and invalidPath("", ...) says just
  // "Invalid path". With std::nullopt as the reason, the colon goes too and the message ends at
  // the full stop.
  const ErrorCase cases[] = {
      {FileError::serviceNotReady(), "OS-PLUG-FILE-0004", "Cabinet bridge isn't initialized."},
      {FileError::invalidInput("writeFile"), "OS-PLUG-FILE-0005",
       "The 'writeFile' input parameters aren't valid."},
      {FileError::invalidPath("a/b", "Can't find directory at path 'a/b'."), "OS-PLUG-FILE-0006",
       "Invalid 'a/b' path: Can't find directory at path 'a/b'."},
      {FileError::invalidPath("", "Can't create URL for path ''."), "OS-PLUG-FILE-0006",
       "Invalid path: Can't create URL for path ''."},
      {FileError::invalidPath("x", std::nullopt), "OS-PLUG-FILE-0006", "Invalid 'x' path."},
      {FileError::invalidPath("", std::nullopt), "OS-PLUG-FILE-0006", "Invalid path."},
      {FileError::fileNotFound("readFile", "file:///d/a.txt"), "OS-PLUG-FILE-0008",
       "'readFile' failed because file at 'file:///d/a.txt' does not exist."},
      {FileError::fileNotFound("stat", ""), "OS-PLUG-FILE-0008",
       "'stat' failed because file does not exist."},
      {FileError::directoryExists("file:///d/x/"), "OS-PLUG-FILE-0010",
       "Directory at 'file:///d/x/' already exists, cannot be overwritten."},
      {FileError::directoryExists(""), "OS-PLUG-FILE-0010",
       "Directory already exists, cannot be overwritten."},
      {FileError::parentMissing(), "OS-PLUG-FILE-0011",
       "Missing parent directory - possibly recursive=false was passed or parent directory "
       "creation failed."},
      {FileError::directoryNotEmpty(), "OS-PLUG-FILE-0012",
       "Cannot delete directory with children; received recursive=false but directory has "
       "contents."},
      {FileError::operationFailed("copy", "Can't read file."), "OS-PLUG-FILE-0013",
       "'copy' failed with: Can't read file."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.message(), c.message);
  }
}

TEST(FileErrors, OperationFailuresMapToTheirErrors) {
  const std::string item = "file:///d/a/";
  const std::pair<StorageFailure, const char*> cases[] = {
      {StorageFailure::alreadyExists(),
       "Directory at 'file:///d/a/' already exists, cannot be overwritten."},
      {StorageFailure::notEmpty(),
       "Cannot delete directory with children; received recursive=false but directory has "
       "contents."},
      {StorageFailure::itemMissing("/elsewhere"),
       "'rmdir' failed because file at 'file:///d/a/' does not exist."},
      {StorageFailure::parentMissing(),
       "Missing parent directory - possibly recursive=false was passed or parent directory "
       "creation failed."},
      {StorageFailure::decoding("utf8"),
       "'rmdir' failed with: Can't decode data using encoding .utf8."},
      {StorageFailure::chunkDecoding("ascii"),
       "'rmdir' failed with: Can't encode data using encoding .ascii."},
      {StorageFailure::unreadableFile(), "'rmdir' failed with: Can't read file."},
      {StorageFailure::platform("Couldn't remove '/d/a'", EACCES),
       "'rmdir' failed with: Couldn't remove '/d/a': Permission denied."},
  };
  for (const auto& [failure, message] : cases) {
    // The wording differs from error to error, so comparing the message also shows which error was
    // chosen.
    EXPECT_EQ(FileError::fromFailure(failure, "rmdir", item).message(), message);
  }
}

}  // namespace
}  // namespace cabinet::files
