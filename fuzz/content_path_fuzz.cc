// The bundle's request paths, as any page (or a frame of another origin)
// may ask for them, against a real web root holding symbolic links inside,
// outside, dangling and looping. Property: a request names a regular file
// whose real path lies inside the root, or nothing; and the decoded segments
// never hold a separator, a NUL or ".."; a folder's redirect stays a path.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "cabinet/origin/content_path.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}

struct Tree {
  fs::path base;
  fs::path root;
  Tree() {
    base = cabinet::fuzz::makeScratchFolder("content");
    root = base / "web root";
    fs::create_directories(root / "sub" / "deeper");
    fs::create_directories(base / "outside");
    for (const fs::path& file : {root / "index.html", root / "sub" / "index.html", root / "a b.js",
                                 root / "sub" / "deeper" / "x.wasm",
                                 base / "outside" / "secret.txt", base / "outside" / "index.html"})
      std::ofstream(file) << "x";
    const std::pair<const char*, fs::path> links[] = {
        {"in", "sub"},
        {"out", base / "outside"},
        {"secret", "../outside/secret.txt"},
        {"up", ".."},
        {"loop", "loop"},
        {"dangling", "nowhere"},
        {"sub/back", "../../outside"},
        {"root", "/"},
        {"self", "."},
    };
    for (const auto& [at, target] : links) fs::create_symlink(target, root / at);
    root = fs::canonical(root);
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Tree tree;
  const std::string_view urlPath(reinterpret_cast<const char*>(data), size);

  if (auto segments = cabinet::origin::decodeRequestPath(urlPath)) {
    for (const std::string& segment : *segments) {
      if (segment.empty() || segment == "." || segment == ".." ||
          segment.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        fail("a decoded segment could name another place: '" + segment + "'");
    }
  }
  const auto target = cabinet::origin::resolveContentPath(tree.root, urlPath);
  if (!target) return 0;
  if (target->kind == cabinet::origin::ContentTarget::Kind::Folder) {
    if (target->slashed.empty() || target->slashed.front() != '/' ||
        target->slashed.back() != '/' || target->slashed.compare(0, 2, "//") == 0)
      fail("a folder's redirect could leave the origin: '" + target->slashed + "'");
    return 0;
  }
  const fs::path* file = &target->file;
  std::error_code error;
  const fs::path real = fs::canonical(*file, error);
  if (error || !fs::is_regular_file(real, error)) fail("not a regular file: " + file->string());
  const std::string inside = tree.root.string() + "/";
  if (real.string().compare(0, inside.size(), inside) != 0)
    fail("'" + std::string(urlPath) + "' served " + real.string() + ", outside the web root");
  return 0;
}
