/*
 * Gives the content type for a path from its last extension, found by binary search in a table
 * fixed at compile time. mimeTypeForPath and isKnownType share one lookup, findType, and differ in
 * what they make of an extension that is not listed: the first falls back to
 * application/octet-stream, the second says false.
 */
#include "cabinet/origin/mime_type.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "cabinet/base/text.h"

namespace cabinet::origin {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Sorted by extension for a binary search.
constexpr std::array kTypes = std::to_array<Entry>({
    {"3gp", "video/3gpp"},
    {"aac", "audio/aac"},
    {"atlas", "text/plain; charset=utf-8"},
    {"avif", "image/avif"},
    {"basis", "application/octet-stream"},
    {"bin", "application/octet-stream"},
    {"bmp", "image/bmp"},
    {"cjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"csv", "text/csv; charset=utf-8"},
    {"data", "application/octet-stream"},
    {"eot", "application/vnd.ms-fontobject"},
    {"flac", "audio/flac"},
    {"fnt", "text/plain; charset=utf-8"},
    {"frag", "text/plain; charset=utf-8"},
    {"gif", "image/gif"},
    {"glb", "model/gltf-binary"},
    {"glsl", "text/plain; charset=utf-8"},
    {"gltf", "model/gltf+json"},
    {"hdr", "image/vnd.radiance"},
    {"htm", "text/html; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript; charset=utf-8"},
    {"json", "application/json"},
    {"jsonl", "application/jsonl"},
    {"ktx", "image/ktx"},
    {"ktx2", "image/ktx2"},
    {"m4a", "audio/mp4"},
    {"m4v", "video/mp4"},
    {"map", "application/json"},
    {"mem", "application/octet-stream"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"obj", "model/obj"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"opus", "audio/ogg"},
    {"otf", "font/otf"},
    {"pck", "application/octet-stream"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"tmx", "application/xml"},
    {"tsx", "application/xml"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain; charset=utf-8"},
    {"unityweb", "application/octet-stream"},
    {"vert", "text/plain; charset=utf-8"},
    {"vtt", "text/vtt; charset=utf-8"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"weba", "audio/webm"},
    {"webm", "video/webm"},
    {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},
    {"wgsl", "text/wgsl; charset=utf-8"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xhtml", "application/xhtml+xml; charset=utf-8"},
    {"xml", "application/xml"},
});

// lower_bound finds entries reliably only in a sorted table, so an entry put in the wrong place
// stops the build instead of being missed at run time.
static_assert(std::is_sorted(kTypes.begin(), kTypes.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; }));

const Entry* findType(const std::filesystem::path& path) {
  const std::string suffix = path.extension().string();
  // extension() keeps the dot, so a bare dot, as in "name.", has nothing to look up; a name such
  // as .htaccess has no extension and gives an empty string.
  if (suffix.size() < 2) return nullptr;
  // Upper case is folded because the table is in lower case: Hero.PNG is looked up as png.
  const std::string extension = base::asciiLower(std::string_view(suffix).substr(1));
  auto it = std::lower_bound(kTypes.begin(), kTypes.end(), extension,
                             [](const Entry& e, const std::string& key) { return e.first < key; });
  // lower_bound stops at the first entry not below the key, which need not be equal: jso stops at
  // json and must be refused.
  if (it == kTypes.end() || it->first != extension) return nullptr;
  return &*it;
}

}  // namespace

// Only the last extension counts, so game.wasm.gz is looked up as gz and gets the fallback. The
// view points at static text and never expires.
std::string_view mimeTypeForPath(const std::filesystem::path& path) {
  const Entry* entry = findType(path);
  return entry ? entry->second : "application/octet-stream";
}

bool isKnownType(const std::filesystem::path& path) {
  return findType(path) != nullptr;
}

}  // namespace cabinet::origin
