/*
 * Words failures at two levels and turns the lower one into the upper. A StorageFailure records
 * what stopped an operation, as a kind and a description; FileError::fromFailure then picks the
 * numbered error for that kind, whose code and message are what the page gets. The description
 * goes along only for kinds without an error of their own.
 */
#include "file_errors.h"

#include <cstdio>
#include <system_error>

namespace cabinet::files {
namespace {

// The views need only last for the call, so temporaries in the list, such as the system's message
// in platform, are fine.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (auto part : parts) text += part;
  return text;
}

}  // namespace

StorageFailure StorageFailure::urlCreation(std::string_view path) {
  return {Kind::UrlCreation, join({"Can't create URL for path '", path, "'."})};
}
StorageFailure StorageFailure::folderMissing(std::string_view path) {
  return {Kind::FolderMissing, join({"Can't find directory at path '", path, "'."})};
}
StorageFailure StorageFailure::escape(std::string_view itemPath, std::string_view folderPath) {
  return {Kind::Escape,
          join({"Resolved path '", itemPath, "' is outside of directory '", folderPath, "'."})};
}
// This path does not reach the page through fromFailure, which words the error anew from the URL's
// text form.
StorageFailure StorageFailure::itemMissing(std::string_view path) {
  return {Kind::ItemMissing, join({"Can't find file at path '", path, "'."})};
}
StorageFailure StorageFailure::parentMissing() {
  return {Kind::ParentMissing, "Parent folder doesn't exist."};
}
StorageFailure StorageFailure::decoding(std::string_view encodingName) {
  return {Kind::Decoding, join({"Can't decode data using encoding .", encodingName, "."})};
}
StorageFailure StorageFailure::chunkDecoding(std::string_view encodingName) {
  return {Kind::ChunkDecoding, join({"Can't encode data using encoding .", encodingName, "."})};
}
StorageFailure StorageFailure::unreadableFile() {
  return {Kind::UnreadableFile, "Can't read file."};
}
StorageFailure StorageFailure::notEmpty() {
  return {Kind::NotEmpty, "Directory is not empty."};
}
StorageFailure StorageFailure::alreadyExists() {
  return {Kind::AlreadyExists, "The directory you are trying to create already exists."};
}
// errorNumber is an errno value, not a -1 result; whatFailed comes without closing punctuation,
// since a colon follows it.
StorageFailure StorageFailure::platform(std::string_view whatFailed, int errorNumber) {
  return {Kind::Platform,
          join({whatFailed, ": ", std::generic_category().message(errorNumber), "."})};
}

FileError FileError::serviceNotReady() {
  return {4, "Cabinet bridge isn't initialized."};
}

FileError FileError::invalidInput(std::string_view method) {
  return {5, join({"The '", method, "' input parameters aren't valid."})};
}

// An empty path and no cause give "Invalid path."; path "a" with cause "x" gives "Invalid 'a'
// path: x", with no full stop added.
FileError FileError::invalidPath(std::string_view path, std::optional<std::string> cause) {
  std::string message = "Invalid ";
  if (!path.empty()) message += join({"'", path, "' "});
  message += "path";
  message += cause ? ": " + *cause : std::string(".");
  return {6, std::move(message)};
}

// An empty itemText drops the whole "at" part rather than showing empty quotes.
FileError FileError::fileNotFound(std::string_view method, std::string_view itemText) {
  std::string message = join({"'", method, "' failed because file"});
  if (!itemText.empty()) message += join({" at '", itemText, "'"});
  message += " does not exist.";
  return {8, std::move(message)};
}

FileError FileError::directoryExists(std::string_view itemText) {
  std::string message = "Directory";
  if (!itemText.empty()) message += join({" at '", itemText, "'"});
  message += " already exists, cannot be overwritten.";
  return {10, std::move(message)};
}

FileError FileError::parentMissing() {
  return {11,
          "Missing parent directory - possibly recursive=false was passed or parent directory "
          "creation failed."};
}

FileError FileError::directoryNotEmpty() {
  return {12,
          "Cannot delete directory with children; received recursive=false but directory has "
          "contents."};
}

FileError FileError::operationFailed(std::string_view method, std::string_view cause) {
  return {13, join({"'", method, "' failed with: ", cause})};
}

FileError FileError::fromFailure(const StorageFailure& failure, std::string_view method,
                                 std::string_view itemText) {
  switch (failure.kind) {
    case StorageFailure::Kind::AlreadyExists:
      return directoryExists(itemText);
    case StorageFailure::Kind::NotEmpty:
      return directoryNotEmpty();
    case StorageFailure::Kind::ItemMissing:
      return fileNotFound(method, itemText);
    case StorageFailure::Kind::ParentMissing:
      return parentMissing();
    // A kind added without its own case ends here, as number 13 with its description in the
    // message.
    default:
      return operationFailed(method, failure.description);
  }
}

std::string FileError::code() const {
  // Room enough for any int: 13 characters of prefix, at most 11 for the number, and the closing
  // zero. Number 8 gives "OS-PLUG-FILE-0008".
  char text[32];
  std::snprintf(text, sizeof text, "OS-PLUG-FILE-%04d", number_);
  return text;
}

}  // namespace cabinet::files
