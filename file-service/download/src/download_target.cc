#include "cabinet/files/download_target.h"

#include <vector>

namespace cabinet::files {
namespace fs = std::filesystem;
namespace {

fs::path withoutTrailingSeparator(fs::path path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

// ".." resolved textually, then symbolic links of the part that exists; the
// missing components are put back as they were.
fs::path canonicalForm(const fs::path& path) {
  std::error_code error;
  fs::path existing = withoutTrailingSeparator(fs::absolute(path, error).lexically_normal());
  std::vector<fs::path> missing;
  while (existing != existing.root_path() && !fs::exists(existing, error)) {
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
  fs::path resolved = fs::canonical(existing, error);
  if (error) resolved = existing;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) resolved /= *it;
  return resolved;
}

}  // namespace

const fs::path& downloadFolder(const std::string& directory, const DownloadContext& context) {
  if (directory == "CACHE") return context.cachesDir;
  if (directory == "LIBRARY") return context.libraryDir;
  return context.documentsDir;
}

std::optional<fs::path> containedDownloadTarget(const fs::path& folder, const std::string& path) {
  // A NUL would cut the name short where the file is opened.
  if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos)
    return std::nullopt;
  // A leading "/" still means a path below the folder.
  std::string relative = path.substr(path.find_first_not_of('/'));
  std::error_code error;
  fs::path absoluteFolder = fs::absolute(folder, error).lexically_normal();
  fs::path candidate = withoutTrailingSeparator((absoluteFolder / relative).lexically_normal());

  std::string item = canonicalForm(candidate).string();
  std::string container = canonicalForm(absoluteFolder).string();
  if (item == container) return std::nullopt;
  if (container.back() != '/') container += '/';
  if (item.compare(0, container.size(), container) != 0) return std::nullopt;
  return candidate;
}

}  // namespace cabinet::files
