#pragma once

#include <filesystem>

namespace cabinet::base {

// The layout of a game's storage container, written once for every layer:
// the five folders the file service reaches, and the web engine's website
// data beside them, out of the services' reach.
class StorageContainer {
 public:
  explicit StorageContainer(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const noexcept { return root_; }
  std::filesystem::path documents() const { return root_ / "Documents"; }
  std::filesystem::path library() const { return root_ / "Library"; }
  std::filesystem::path caches() const { return library() / "Caches"; }
  std::filesystem::path noCloud() const { return library() / "NoCloud"; }
  std::filesystem::path temporary() const { return root_ / "tmp"; }
  std::filesystem::path websiteData() const { return root_ / "WebKit"; }
  std::filesystem::path webData() const { return websiteData() / "Data"; }
  std::filesystem::path webCache() const { return websiteData() / "Cache"; }

 private:
  std::filesystem::path root_;
};

}  // namespace cabinet::base
