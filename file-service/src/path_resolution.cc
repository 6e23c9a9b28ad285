#include "path_resolution.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "file_io.h"
#include "file_url.h"

namespace cabinet::files {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "a.txt" has an extension; "a", ".profile" and "a." have none.
bool hasExtension(std::string_view name) {
  const auto dot = name.find_last_of('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < name.size();
}

// Runs of two or more slashes become one, except that a run right after ":"
// keeps two ("http://host").
std::string collapseSlashes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '/') {
      out += text[i++];
      continue;
    }
    std::size_t run = 0;
    while (i + run < text.size() && text[i + run] == '/') ++run;
    const bool afterColon = i > 0 && text[i - 1] == ':';
    out.append(afterColon ? std::min<std::size_t>(run, 2) : 1, '/');
    i += run;
  }
  return out;
}

std::vector<std::string> splitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    const auto slash = path.find('/', i);
    const auto end = slash == std::string::npos ? path.size() : slash;
    if (end > i) parts.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

std::string joinComponents(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (const auto& part : parts) path += "/" + part;
  return path;
}

}  // namespace

ResolvedUrl ResolvedUrl::fromText(std::string text) {
  std::string path = decodedPathOfUrl(text);
  return ResolvedUrl{std::move(text), std::move(path)};
}

std::string cleanUpUrl(std::string candidate) {
  // Directory form.
  const std::string path = decodedPathOfUrl(candidate);
  if (!endsWith(candidate, "/")) {
    const bool exists = itemExists(path);
    if ((exists && isDirectory(path)) || (!exists && !hasExtension(lastComponent(path)))) {
      candidate += "/";
    }
  }
  // Repeated slashes. Collapsing shortens "file:///" to "file://"; put back
  // the scheme's own third slash, and only that one: a "://" further on
  // belongs to a name (a folder "http:").
  std::string cleaned = collapseSlashes(candidate);
  if (auto colon = schemeLength(candidate); colon && candidate.compare(*colon, 4, ":///") == 0 &&
                                            cleaned.compare(*colon, 3, "://") == 0) {
    cleaned.insert(*colon + 3, 1, '/');
  }
  // The URL library's form: "." and ".." are gone from the path, so the text
  // names the same item as the decoded path.
  if (auto parsed = parseUrlWithScheme(cleaned)) return std::move(*parsed);
  return candidate;
}

std::string canonicalPath(const std::string& path) {
  // Walks component by component as the kernel does, so "link/.." goes to the
  // link target's parent, not back to where the link is. Components past the
  // first missing one are taken textually.
  struct Part {
    std::string name;
    bool missing;
  };
  std::vector<Part> done;
  std::deque<std::string> pending;
  for (auto& part : splitComponents(path)) pending.push_back(std::move(part));
  int linksFollowed = 0;
  auto currentPath = [&done] {
    std::vector<std::string> names;
    for (const auto& part : done) names.push_back(part.name);
    return joinComponents(names);
  };
  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    const bool belowMissing = !done.empty() && done.back().missing;
    if (belowMissing) {
      done.push_back({std::move(name), true});
      continue;
    }
    std::string candidate = currentPath();
    if (candidate != "/") candidate += '/';
    candidate += name;
    struct stat st;
    if (::lstat(candidate.c_str(), &st) != 0) {
      done.push_back({std::move(name), true});
      continue;
    }
    if (S_ISLNK(st.st_mode) && linksFollowed < 40) {
      char target[PATH_MAX];
      const ssize_t length = ::readlink(candidate.c_str(), target, sizeof target);
      if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
        ++linksFollowed;
        const std::string targetPath(target, static_cast<std::size_t>(length));
        if (targetPath.front() == '/') done.clear();
        auto parts = splitComponents(targetPath);
        pending.insert(pending.begin(), parts.begin(), parts.end());
        continue;
      }
    }
    done.push_back({std::move(name), false});
  }
  return currentPath();
}

std::optional<StorageFailure> checkContainment(const ResolvedUrl& item,
                                               const std::string& folderPath) {
  return checkContainmentInAny(item, std::span(&folderPath, 1));
}

std::optional<StorageFailure> checkContainmentInAny(const ResolvedUrl& item,
                                                    std::span<const std::string> folderPaths) {
  std::vector<std::string> folders;
  for (const std::string& folderPath : folderPaths) folders.push_back(canonicalPath(folderPath));
  const std::string named = folders.empty() ? std::string() : folders.front();
  // A relative path (a URL such as "x:a/b" decodes to one) is walked from the
  // working directory, not from "/" as canonicalPath reads it.
  if (item.path.empty() || item.path.front() != '/')
    return StorageFailure::escape(item.path, named);
  const std::string itemPath = canonicalPath(item.path);
  for (const std::string& folder : folders) {
    if (itemPath == folder) return std::nullopt;
    const std::string prefix = endsWith(folder, "/") ? folder : folder + "/";
    if (itemPath.compare(0, prefix.size(), prefix) == 0) return std::nullopt;
  }
  return StorageFailure::escape(itemPath, named);
}

Outcome<ResolvedUrl> resolveInFolder(std::string_view pathText,
                                     const std::filesystem::path& folder) {
  // A NUL would silently cut the path short.
  if (pathText.find('\0') != std::string_view::npos) return StorageFailure::urlCreation(pathText);
  std::string candidatePath = folder.string();
  if (!pathText.empty()) {
    candidatePath += "/";
    candidatePath += pathText;
  }
  auto candidate = fileUrlOfPath(candidatePath);
  if (!candidate) return StorageFailure::urlCreation(pathText);
  ResolvedUrl resolved = ResolvedUrl::fromText(cleanUpUrl(std::move(*candidate)));
  if (auto escape = checkContainment(resolved, folder.string())) return std::move(*escape);
  return resolved;
}

Outcome<ResolvedUrl> resolveWithoutLocation(std::string_view pathText) {
  if (pathText.empty() || pathText.find('\0') != std::string_view::npos) {
    return StorageFailure::urlCreation(pathText);
  }
  std::optional<std::string> candidate = parseUrlWithScheme(pathText);
  if (!candidate) {
    if (pathText.front() != '/') return StorageFailure::urlCreation(pathText);
    candidate = fileUrlOfPath(std::string(pathText));
    if (!candidate) return StorageFailure::urlCreation(pathText);
  }
  return ResolvedUrl::fromText(cleanUpUrl(std::move(*candidate)));
}

}  // namespace cabinet::files
