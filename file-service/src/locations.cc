/*
 * Maps directory names from a call's options to storage locations, and locations to container
 * folders. Several names share the documents location, which is also the fallback for unknown text
 * in "directory".
 */
#include "locations.h"

#include <array>
#include <utility>

namespace cabinet::files {

std::optional<StorageLocation> locationOfDirectoryName(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, StorageLocation>, 9> kNames{{
      {"DOCUMENTS", StorageLocation::Documents},
      {"DATA", StorageLocation::Documents},
      {"EXTERNAL", StorageLocation::Documents},
      {"EXTERNAL_STORAGE", StorageLocation::Documents},
      {"EXTERNAL_CACHE", StorageLocation::Documents},
      {"CACHE", StorageLocation::Caches},
      {"LIBRARY", StorageLocation::Library},
      {"LIBRARY_NO_CLOUD", StorageLocation::LibraryNoCloud},
      {"TEMPORARY", StorageLocation::Temporary},
  }};
  for (const auto& [text, location] : kNames) {
    if (text == name) return location;
  }
  return std::nullopt;
}

SearchPath readSearchPath(const bridge::Call& call) {
  const auto directory = call.getString("directory");
  if (!directory || directory->empty()) return std::nullopt;
  // "documents" in lower case matches no name, so it also ends up here as Documents.
  return locationOfDirectoryName(*directory).value_or(StorageLocation::Documents);
}

SearchPath readDestinationSearchPath(const bridge::Call& call, SearchPath sourceSearchPath) {
  const auto directory = call.getString("toDirectory");
  if (directory) {
    if (auto location = locationOfDirectoryName(*directory)) return location;
  }
  // Unlike "directory", an unknown or empty name takes over the source's choice, which may be no
  // location at all.
  return sourceSearchPath;
}

std::filesystem::path ContainerFolders::of(StorageLocation location) const {
  switch (location) {
    case StorageLocation::Documents:
      return documents();
    case StorageLocation::Caches:
      return caches();
    case StorageLocation::Library:
      return library();
    case StorageLocation::LibraryNoCloud:
      return noCloud();
    case StorageLocation::Temporary:
      return temporary();
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new location lacks a case.
  return documents();
}

}  // namespace cabinet::files
