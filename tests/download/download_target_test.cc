/*
 * Checks where a download may land. containedDownloadTarget joins a caller's path to a folder and
 * gives nothing unless the result names an item inside it; downloadFolder picks that folder from
 * the directory option. The fixture builds real folders with one link that leads out and one that
 * stays inside.
 */
#include "cabinet/files/download_target.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace cabinet::files {
namespace {
namespace fs = std::filesystem;

class DownloadTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cabinet-download-target-XXXXXX";
    // mkdtemp writes into its argument, hence the array. The root is made canonical so that a link
    // in the path to it cannot upset comparisons.
    root_ = fs::canonical(mkdtemp(pattern));
    folder_ = root_ / "Documents";
    fs::create_directories(folder_ / "levels");
    fs::create_directories(root_ / "outside");
    fs::create_symlink(root_ / "outside", folder_ / "escape");
    fs::create_symlink(folder_ / "levels", folder_ / "inner");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path folder_;
};

TEST_F(DownloadTarget, AcceptsPathsThatStayInside) {
  struct Case {
    const char* path;
    const char* expected;  // relative to the folder
  };
  // A path may leave the folder if it comes back, as "new/../../Documents/x.bin" does. A link that
  // stays inside is kept as written: the answer is inner/x.bin, not levels/x.bin.
  const Case cases[] = {
      {"a.bin", "a.bin"},
      {"/a.bin", "a.bin"},
      {"//a//b.bin", "a/b.bin"},
      {"a/b/c.bin", "a/b/c.bin"},
      {"levels/../x.bin", "x.bin"},
      {"./levels/./x.bin", "levels/x.bin"},
      {"inner/x.bin", "inner/x.bin"},
      {"new/../../Documents/x.bin", "x.bin"},
      {"levels", "levels"},
  };
  for (const Case& c : cases) {
    auto target = containedDownloadTarget(folder_, c.path);
    ASSERT_TRUE(target) << c.path;
    EXPECT_EQ(*target, folder_ / c.expected) << c.path;
  }
}

TEST_F(DownloadTarget, RefusesEscapingEmptyAndFolderNamingPaths) {
  using namespace std::string_literals;
  // "levels/" is refused for its closing slash, though "levels" is accepted. "../Documents2/x"
  // begins with the same text as the folder's path yet lies beside it. The s suffix keeps the
  // bytes from \0 on, which a plain literal would lose.
  const std::string refused[] = {"", "/", "///", ".", "a/..", "levels/", "..", "../x.bin",
                                 "a/../../x.bin", "escape/x.bin", "escape", "../Documents",
                                 "../Documents2/x",
                                 // A NUL would cut the name where the file is opened.
                                 "keep.txt\0.png"s, "levels\0/x.bin"s, "\0"s, "a.bin\0"s};
  for (const std::string& path : refused)
    EXPECT_FALSE(containedDownloadTarget(folder_, path)) << ::testing::PrintToString(path);
}

TEST(DownloadFolder, OnlyCacheAndLibraryAreToldApart) {
  DownloadContext context{"/c/Documents", "/c/Library/Caches", "/c/Library", "/c/tmp", {}, {}};
  struct Case {
    const char* directory;
    const char* folder;
  };
  // The match is exact, so "cache" and "Library" fall back to Documents like an unknown name.
  const Case cases[] = {
      {"CACHE", "/c/Library/Caches"},       {"LIBRARY", "/c/Library"},
      {"DOCUMENTS", "/c/Documents"},        {"cache", "/c/Documents"},
      {"Library", "/c/Documents"},          {"DATA", "/c/Documents"},
      {"TEMPORARY", "/c/Documents"},        {"EXTERNAL", "/c/Documents"},
      {"LIBRARY_NO_CLOUD", "/c/Documents"}, {"", "/c/Documents"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(downloadFolder(c.directory, context), c.folder) << c.directory;
}

}  // namespace
}  // namespace cabinet::files
