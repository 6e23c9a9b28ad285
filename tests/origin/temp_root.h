#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

// A web root in a fresh temporary folder, with a sibling folder outside it
// for links that try to escape. Removed with the fixture.
class TempRoot {
 public:
  TempRoot() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cabinet-content-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    base_ = std::filesystem::canonical(pattern);
    std::filesystem::create_directories(root());
    std::filesystem::create_directories(outside());
  }
  ~TempRoot() { std::filesystem::remove_all(base_); }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  std::filesystem::path root() const { return base_ / "root"; }
  std::filesystem::path outside() const { return base_ / "outside"; }

  void write(const std::filesystem::path& path, std::string_view content) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  // A game's folder with every kind of name the path rules tell apart: files,
  // folders, dotfiles, links in, out, to dotfiles and dangling.
  void writeGameWithLinks() const {
    namespace fs = std::filesystem;
    write(root() / "index.html", "home");
    write(root() / "js" / "game.js", "game");
    write(root() / "levels" / "index.html", "levels");
    write(root() / "a b.txt", "spaced");
    write(outside() / "secret.txt", "secret");
    write(root() / "empty-dir" / ".keep", "");
    write(root() / ".env", "TOKEN=1");
    write(root() / ".git" / "config", "[core]");
    fs::create_symlink(".env", root() / "env.txt");
    fs::create_directory_symlink(".git", root() / "repo");
    fs::create_directory_symlink(root() / "js", root() / "scripts");
    fs::create_symlink(root() / "js" / "game.js", root() / "alias.js");
    fs::create_symlink("../outside/secret.txt", root() / "leak.txt");
    fs::create_directory_symlink(outside(), root() / "escape");
    fs::create_symlink(root() / "missing.txt", root() / "dangling.txt");
  }

 private:
  std::filesystem::path base_;
};
