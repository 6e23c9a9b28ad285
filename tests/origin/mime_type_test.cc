/*
 * Pins the extension-to-type mapping of mimeTypeForPath with a single table of paths and expected
 * types. Each row is looked up on its own, so rows share no state and their order carries no
 * meaning. The paths are bare strings and the test creates no files for them, so the answer has to
 * come from the spelling of the name. Changing the type given for a listed extension means
 * changing its row here too.
 */
#include "cabinet/origin/mime_type.h"

#include <gtest/gtest.h>

namespace cabinet::origin {
namespace {

TEST(MimeTypeForPath, Table) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The last rows fix how a name is read rather than which type it gets. Letter case is ignored,
  // so SHOUT.PNG is image/png. The part after the last dot decides: game.js.map is JSON, not
  // JavaScript, and archive.tar.gz falls to application/octet-stream. That is also the answer for
  // a name with no dot, with a dot at its end, or with only a leading dot.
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
      {"music.aac", "audio/aac"},
      {"music.weba", "audio/webm"},
      {"theme.mid", "audio/midi"},
      {"theme.midi", "audio/midi"},
      {"clip.m4v", "video/mp4"},
      {"clip.mov", "video/quicktime"},
      {"clip.mkv", "video/x-matroska"},
      {"clip.3gp", "video/3gpp"},
      {"photo.avif", "image/avif"},
      {"old.bmp", "image/bmp"},
      {"sky.hdr", "image/vnd.radiance"},
      {"font.eot", "application/vnd.ms-fontobject"},
      // What engines load: models, GPU textures, packed data and builds.
      {"ship.glb", "model/gltf-binary"},
      {"ship.gltf", "model/gltf+json"},
      {"ship.obj", "model/obj"},
      {"tex.ktx", "image/ktx"},
      {"tex.ktx2", "image/ktx2"},
      {"tex.basis", "application/octet-stream"},
      {"Build/game.data", "application/octet-stream"},
      {"game.pck", "application/octet-stream"},
      {"game.js.mem", "application/octet-stream"},
      {"Build/game.wasm.unityweb", "application/octet-stream"},
      {"level.bin", "application/octet-stream"},
      {"sprites.atlas", "text/plain; charset=utf-8"},
      {"font.fnt", "text/plain; charset=utf-8"},
      {"shader.glsl", "text/plain; charset=utf-8"},
      {"shader.vert", "text/plain; charset=utf-8"},
      {"shader.frag", "text/plain; charset=utf-8"},
      {"shader.wgsl", "text/wgsl; charset=utf-8"},
      {"map.tmx", "application/xml"},
      {"tiles.tsx", "application/xml"},
      {"game.js.map", "application/json"},
      {"lib.cjs", "text/javascript; charset=utf-8"},
      {"app.webmanifest", "application/manifest+json"},
      {"subtitles.vtt", "text/vtt; charset=utf-8"},
      {"scores.csv", "text/csv; charset=utf-8"},
      {"log.jsonl", "application/jsonl"},
      {"page.xhtml", "application/xhtml+xml; charset=utf-8"},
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
    // EXPECT_EQ compares two plain char pointers by address, so this check relies on
    // mimeTypeForPath returning a string class. The path is printed because the two types alone
    // would not tell which row failed.
    EXPECT_EQ(mimeTypeForPath(c.path), c.type) << c.path;
  }
}

}  // namespace
}  // namespace cabinet::origin
