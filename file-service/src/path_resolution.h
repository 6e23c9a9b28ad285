#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "file_errors.h"

namespace cabinet::files {

// The URL an operation works on: its text form (answered as "uri", shown in
// messages; ends in "/" in directory form) and its decoded path (what the
// file system is asked about; never ends in "/" except for "/").
struct ResolvedUrl {
  std::string text;
  std::string path;

  static ResolvedUrl fromText(std::string text);
};

// `pathText` appended to `folder` as relative components, cleaned up and
// checked to stay inside the folder.
Outcome<ResolvedUrl> resolveInFolder(std::string_view pathText,
                                     const std::filesystem::path& folder);

// `pathText` as a URL with a scheme, else as an absolute file-system path;
// cleaned up, not checked. A relative path fails: with no folder there is
// nothing it could be taken against but the process's working directory.
Outcome<ResolvedUrl> resolveWithoutLocation(std::string_view pathText);

// The path clean-up: directory form, repeated slashes collapsed, the scheme's
// own separator restored.
std::string cleanUpUrl(std::string candidate);

// Absolute path with ".", ".." and symbolic links resolved the way the kernel
// walks them, missing trailing components appended as they are.
std::string canonicalPath(const std::string& path);

// Nothing when `item` lies in `folder` (or is it), else the escape failure.
[[nodiscard]] std::optional<StorageFailure> checkContainment(const ResolvedUrl& item,
                                                             const std::string& folderPath);

// Nothing when `item` lies in one of `folderPaths` (or is one), else the
// escape failure naming the first.
[[nodiscard]] std::optional<StorageFailure> checkContainmentInAny(
    const ResolvedUrl& item, std::span<const std::string> folderPaths);

}  // namespace cabinet::files
