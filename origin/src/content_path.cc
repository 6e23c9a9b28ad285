#include "cabinet/origin/content_path.h"

#include "cabinet/bridge/hex_digit.h"

#include <system_error>

namespace cabinet::origin {
namespace {

std::optional<std::string> decodeSegment(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      if (i + 2 >= raw.size()) return std::nullopt;
      int high = bridge::hexDigitValue(raw[i + 1]);
      int low = bridge::hexDigitValue(raw[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // A decoded separator or NUL would change which file the path names.
    if (c == '/' || c == '\\' || c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> decodeRequestPath(std::string_view urlPath) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= urlPath.size()) {
    std::size_t end = urlPath.find('/', start);
    if (end == std::string_view::npos) end = urlPath.size();
    std::string_view raw = urlPath.substr(start, end - start);
    start = end + 1;
    if (raw.empty()) continue;
    auto segment = decodeSegment(raw);
    if (!segment || *segment == "..") return std::nullopt;
    if (*segment == ".") continue;
    segments.push_back(std::move(*segment));
  }
  return segments;
}

bool isInsideRoot(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    // A trailing separator shows up as an empty last component.
    if (r->empty() && std::next(r) == root.end()) break;
    if (p == path.end() || *p != *r) return false;
  }
  return p != path.end() && !p->empty();
}

std::optional<std::filesystem::path> resolveContentPath(const std::filesystem::path& canonicalRoot,
                                                        std::string_view urlPath) {
  auto segments = decodeRequestPath(urlPath);
  if (!segments) return std::nullopt;
  std::filesystem::path candidate = canonicalRoot;
  for (const auto& segment : *segments) candidate /= segment;

  std::error_code error;
  if (std::filesystem::is_directory(candidate, error)) candidate /= "index.html";
  // Resolving every link first means the prefix check sees where the file
  // really is, not where its name points.
  std::filesystem::path real = std::filesystem::canonical(candidate, error);
  if (error) return std::nullopt;
  if (!isInsideRoot(canonicalRoot, real)) return std::nullopt;
  if (!std::filesystem::is_regular_file(real, error)) return std::nullopt;
  return real;
}

}  // namespace cabinet::origin
