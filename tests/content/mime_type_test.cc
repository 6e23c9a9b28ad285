/*
 * Checks mimeTypeForPath against a table. The type follows from the extension, in upper or lower
 * case, and a path without a known one gets application/octet-stream.
 */
#include "cabinet/bridge/mime_type.h"

#include <gtest/gtest.h>

namespace cabinet::bridge {
namespace {

TEST(MimeTypeForPath, Table) {
  struct Case {
    const char* path;
    const char* type;
  };
  // Only the last extension of the last path component counts: "dir.js/level.bin" is not a script,
  // and "archive.tar.gz" is looked up as gz, which has no type here. A closing dot leaves no
  // extension at all. The HTML, CSS, script and plain text types state a charset, while JSON and
  // SVG do not.
  const Case cases[] = {
      {"game.wasm", "application/wasm"},
      {"main.mjs", "text/javascript; charset=utf-8"},
      {"main.js", "text/javascript; charset=utf-8"},
      {"data.json", "application/json"},
      {"style.css", "text/css; charset=utf-8"},
      {"index.html", "text/html; charset=utf-8"},
      {"index.htm", "text/html; charset=utf-8"},
      {"readme.txt", "text/plain; charset=utf-8"},
      {"tone.wav", "audio/wav"},
      {"music.mp3", "audio/mpeg"},
      {"music.ogg", "audio/ogg"},
      {"music.oga", "audio/ogg"},
      {"music.m4a", "audio/mp4"},
      {"music.flac", "audio/flac"},
      {"music.opus", "audio/ogg"},
      {"clip.mp4", "video/mp4"},
      {"clip.webm", "video/webm"},
      {"clip.ogv", "video/ogg"},
      {"sprite.png", "image/png"},
      {"photo.jpg", "image/jpeg"},
      {"photo.jpeg", "image/jpeg"},
      {"anim.gif", "image/gif"},
      {"tex.webp", "image/webp"},
      {"logo.svg", "image/svg+xml"},
      {"favicon.ico", "image/x-icon"},
      {"font.woff", "font/woff"},
      {"font.woff2", "font/woff2"},
      {"font.ttf", "font/ttf"},
      {"font.otf", "font/otf"},
      {"SHOUT.PNG", "image/png"},
      {"Game.Wasm", "application/wasm"},
      {"dir.js/level.bin", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
      {"Makefile", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
      {".hidden", "application/octet-stream"},
      {"/a/b/c.json", "application/json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mimeTypeForPath(c.path), c.type) << c.path;
  }
}

}  // namespace
}  // namespace cabinet::bridge
