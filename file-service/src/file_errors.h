#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "cabinet/base/result.h"

namespace cabinet::files {

// A failure reported by the storage back end, with its description text.
struct StorageFailure {
  enum class Kind {
    UrlCreation,
    FolderMissing,
    Escape,
    ItemMissing,
    ParentMissing,
    Decoding,
    ChunkDecoding,
    UnreadableFile,
    NotEmpty,
    AlreadyExists,
    Platform,
  };
  Kind kind;
  std::string description;

  static StorageFailure urlCreation(std::string_view path);
  static StorageFailure folderMissing(std::string_view path);
  static StorageFailure escape(std::string_view itemPath, std::string_view folderPath);
  static StorageFailure itemMissing(std::string_view path);
  static StorageFailure parentMissing();
  static StorageFailure decoding(std::string_view encodingName);
  static StorageFailure chunkDecoding(std::string_view encodingName);
  static StorageFailure unreadableFile();
  static StorageFailure notEmpty();
  static StorageFailure alreadyExists();
  // A failure of the system: what failed (naming the item) and the system's
  // reason for `errorNumber`, e.g. "Couldn't read '/a/b': Is a directory."
  static StorageFailure platform(std::string_view whatFailed, int errorNumber);
};

// The value of an operation, or the failure that stopped it.
template <typename T>
using Outcome = Result<T, StorageFailure>;

// The value of an operation that succeeds with nothing to say.
struct Done {};

// The errors the page sees: code "OS-PLUG-FILE-" plus four digits and a message.
class FileError {
 public:
  static FileError serviceNotReady();
  static FileError invalidInput(std::string_view method);
  static FileError invalidPath(std::string_view path, std::optional<std::string> cause);
  static FileError fileNotFound(std::string_view method, std::string_view itemText);
  static FileError directoryExists(std::string_view itemText);
  static FileError parentMissing();
  static FileError directoryNotEmpty();
  static FileError operationFailed(std::string_view method, std::string_view cause);

  // The error a failed operation answers: `itemText` is the text form of the
  // call's first resolved URL.
  static FileError fromFailure(const StorageFailure& failure, std::string_view method,
                               std::string_view itemText);

  int number() const noexcept { return number_; }
  std::string code() const;
  const std::string& message() const noexcept { return message_; }

 private:
  FileError(int number, std::string message) : number_(number), message_(std::move(message)) {}
  int number_;
  std::string message_;
};

}  // namespace cabinet::files
