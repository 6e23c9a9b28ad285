#include "cabinet/origin/content_path.h"

#include <system_error>

#include "cabinet/base/hex_digit.h"

namespace cabinet::origin {
namespace {

std::optional<std::string> decodeSegment(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      if (i + 2 >= raw.size()) return std::nullopt;
      int high = base::hexDigitValue(raw[i + 1]);
      int low = base::hexDigitValue(raw[i + 2]);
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

// A segment as it may stand in a URL path: unreserved bytes and the
// sub-delimiters kept, every other byte escaped.
std::string encodeSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool isHidden(const std::string& name) {
  return !name.empty() && name.front() == '.';
}

// Whether any name between the root and `real` is a dotfile or dot-folder:
// a link inside the root must not lead to what its own name would not.
bool passesHidden(const std::filesystem::path& root, const std::filesystem::path& real) {
  for (const auto& part : real.lexically_relative(root)) {
    if (isHidden(part.string())) return true;
  }
  return false;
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

std::optional<ContentTarget> resolveContentPath(const std::filesystem::path& canonicalRoot,
                                                std::string_view urlPath) {
  auto segments = decodeRequestPath(urlPath);
  if (!segments) return std::nullopt;
  std::filesystem::path candidate = canonicalRoot;
  for (const auto& segment : *segments) {
    if (isHidden(segment)) return std::nullopt;
    candidate /= segment;
  }
  const bool slashed = urlPath.empty() || urlPath.back() == '/';

  std::error_code error;
  if (std::filesystem::is_directory(candidate, error)) {
    if (!slashed) {
      const std::filesystem::path folder = std::filesystem::canonical(candidate, error);
      if (error || !isInsideRoot(canonicalRoot, folder) || passesHidden(canonicalRoot, folder))
        return std::nullopt;
      ContentTarget target;
      target.kind = ContentTarget::Kind::Folder;
      for (const auto& segment : *segments) target.slashed += "/" + encodeSegment(segment);
      target.slashed += "/";
      return target;
    }
    candidate /= "index.html";
  } else if (slashed) {
    return std::nullopt;  // a file is no folder
  }
  // Resolving every link first means the prefix check sees where the file
  // really is, not where its name points.
  std::filesystem::path real = std::filesystem::canonical(candidate, error);
  if (error) return std::nullopt;
  if (!isInsideRoot(canonicalRoot, real) || passesHidden(canonicalRoot, real)) return std::nullopt;
  if (!std::filesystem::is_regular_file(real, error)) return std::nullopt;
  ContentTarget target;
  target.file = std::move(real);
  return target;
}

}  // namespace cabinet::origin
