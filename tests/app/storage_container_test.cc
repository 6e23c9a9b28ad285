/*
 * Checks how a game's data folder is prepared: which folders appear, with what modes, and how
 * website data moves from Library/WebKit to WebKit/Data and WebKit/Cache. Each test builds a
 * starting state under dir_, calls createStorageContainer and compares what is then on disk. The
 * call's result is true on failure, so success is asserted with ASSERT_FALSE. The helpers work
 * relative to dir_, which lets the expected values leave out the random folder name.
 */
#include "storage_container.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace cabinet::app {
namespace {

namespace fs = std::filesystem;

class StorageContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cabinet-storage-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code remove_all reports trouble instead of throwing out of the teardown.
    // outside_ stays empty unless a test made a second folder.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    fs::remove_all(outside_, ignored);
  }

  std::set<std::string> tree() const {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      entries.insert(entry.path().lexically_relative(dir_).string());
    return entries;
  }

  // Every item under the container: a file's content, "/" for a folder, "-> target" for a link.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> items;
    // The iterator does not descend into linked folders by default, so a link shows up as one item
    // and its target's files are not listed under it.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const std::string name = entry.path().lexically_relative(dir_).string();
      // Has to come before the folder test: is_directory() follows links, so a link to a folder
      // would be recorded as "/".
      if (entry.is_symlink()) {
        items[name] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        items[name] = "/";
      } else {
        std::ifstream in(entry.path());
        items[name].assign(std::istreambuf_iterator<char>(in), {});
      }
    }
    return items;
  }

  void write(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name) << text;
    // The mode is set afterwards because the one a new file gets depends on the process's umask;
    // chmod does not.
    chmod((dir_ / name).c_str(), mode);
  }

  // The permission bits of the item itself, with lstat so that a link is not followed. A missing
  // path gives 0, which matches none of the modes expected here. The mask also keeps the setuid,
  // setgid and sticky bits, so a stray one fails the comparison.
  static unsigned modeOf(const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
  }

  fs::path dir_;
  fs::path outside_;
};

TEST_F(StorageContainerTest, CreatesTheFoldersPrivateAndNothingElse) {
  // A folder that does not exist yet, because mkdtemp already makes its own with mode 0700 and
  // would prove nothing about the modes set by the call.
  ASSERT_FALSE(createStorageContainer(dir_ / "container"));
  // From here on tree() and modeOf() look at the container itself and not at the folder around it.
  dir_ /= "container";
  EXPECT_EQ(tree(),
            (std::set<std::string>{"Documents", "Library", "Library/Caches", "tmp", "WebKit"}));
  EXPECT_EQ(modeOf(dir_), 0700u);
  for (const std::string& folder : tree()) EXPECT_EQ(modeOf(dir_ / folder), 0700u) << folder;
}

TEST_F(StorageContainerTest, KeepsWhatIsThere) {
  fs::create_directories(dir_ / "Documents");
  std::ofstream(dir_ / "Documents" / "save.json") << "{}";
  ASSERT_FALSE(createStorageContainer(dir_));
  EXPECT_TRUE(fs::exists(dir_ / "Documents" / "save.json"));
  EXPECT_TRUE(fs::is_directory(dir_ / "Library" / "Caches"));
}

TEST_F(StorageContainerTest, FailsWhenAFolderIsAFile) {
  for (const char* name : {"tmp", "WebKit"}) {
    SCOPED_TRACE(name);
    // Starts over on each turn: the file left in the way by the first name would otherwise make
    // the second call fail as well.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / name) << "in the way";
    EXPECT_TRUE(createStorageContainer(dir_));
  }
}

// Website data that older versions kept in Library/WebKit/, and where it is
// after a start. Folders the shell makes are left out of `after`.
struct MoveCase {
  const char* name;
  // A map sorts by name and takes no account of the order in which the disk lists its entries, so
  // two states compare directly.
  std::map<std::string, std::string> before;  // files, or "-> target" for a link
  std::map<std::string, std::string> after;   // files and links under the container
};

// The table fixes the rules of the move. Library/WebKit/Cache becomes WebKit/Cache, and what
// remains becomes WebKit/Data, so Library/WebKit/cookies.sqlite ends as
// WebKit/Data/cookies.sqlite. An existing WebKit/Data means the move is done, and Library/WebKit
// is then left to the game. An existing WebKit/Cache alone does not stop the data: an old cache
// that cannot take its place travels along as WebKit/Data/Cache.
const MoveCase kMoveCases[] = {
    {"data and cache move beside Documents",
     {{"Library/WebKit/cookies.sqlite", "jar"},
      {"Library/WebKit/localstorage/app.sqlite3", "kept"},
      {"Library/WebKit/Cache/WebKitCache/Version 16/salt", "cached"},
      {"Documents/save.json", "{}"}},
     {{"WebKit/Data/cookies.sqlite", "jar"},
      {"WebKit/Data/localstorage/app.sqlite3", "kept"},
      {"WebKit/Cache/WebKitCache/Version 16/salt", "cached"},
      {"Documents/save.json", "{}"}}},
    {"data without a cache",
     {{"Library/WebKit/cookies.sqlite", "jar"}},
     {{"WebKit/Data/cookies.sqlite", "jar"}}},
    {"a move that stopped after the cache finishes",
     {{"Library/WebKit/cookies.sqlite", "jar"}, {"WebKit/Cache/salt", "cached"}},
     {{"WebKit/Data/cookies.sqlite", "jar"}, {"WebKit/Cache/salt", "cached"}}},
    {"once moved, a Library/WebKit of the game's own stays where it is",
     {{"WebKit/Data/cookies.sqlite", "in use"},
      {"Library/WebKit/cookies.sqlite", "the game's"},
      {"Library/WebKit/Cache/notes.txt", "the game's too"}},
     {{"WebKit/Data/cookies.sqlite", "in use"},
      {"Library/WebKit/cookies.sqlite", "the game's"},
      {"Library/WebKit/Cache/notes.txt", "the game's too"}}},
    {"a cache already at the target stays, the data still moves",
     {{"Library/WebKit/cookies.sqlite", "jar"},
      {"Library/WebKit/Cache/old", "older"},
      {"WebKit/Cache/new", "newer"}},
     {{"WebKit/Data/cookies.sqlite", "jar"},
      {"WebKit/Data/Cache/old", "older"},
      {"WebKit/Cache/new", "newer"}}},
    {"a Library/WebKit that is a file stays",
     {{"Library/WebKit", "a file"}},
     {{"Library/WebKit", "a file"}}},
    {"a Library/WebKit that is a link is not followed",
     {{"Library/WebKit", "-> ../Documents/web"}, {"Documents/web/cookies.sqlite", "jar"}},
     {{"Library/WebKit", "-> ../Documents/web"}, {"Documents/web/cookies.sqlite", "jar"}}},
};

TEST_F(StorageContainerTest, MovesWebsiteDataOutOfLibrary) {
  for (const MoveCase& c : kMoveCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& [name, text] : c.before) {
      fs::create_directories((dir_ / name).parent_path());
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test. The three characters of the mark are cut off below to get the target.
      if (text.rfind("-> ", 0) == 0) {
        // The target is relative to the folder that holds the link: from Library,
        // "../Documents/web" leads to Documents/web in the same container.
        fs::create_directory_symlink(text.substr(3), dir_ / name);
      } else {
        write(name, text);
      }
    }
    ASSERT_FALSE(createStorageContainer(dir_));
    std::map<std::string, std::string> found;
    for (const auto& [name, what] : contents())
      if (what != "/") found[name] = what;
    // Equality works both ways: each file must have arrived, and none may be left at its old place
    // or turn up elsewhere.
    EXPECT_EQ(found, c.after);
  }
}

TEST_F(StorageContainerTest, AnOlderContainerIsMadePrivate) {
  // mkdtemp made the folder 0700, so it is opened up first; otherwise the check on it below would
  // pass without any change.
  chmod(dir_.c_str(), 0755);
  write("Library/WebKit/cookies.sqlite", "jar", 0644);
  write("Library/WebKit/databases/indexeddb/v1/db.sqlite3", "idb", 0664);
  write("Library/WebKit/Cache/body", "cached", 0666);
  write("Documents/save.json", "{}", 0644);
  // A folder deep in the old data is opened to the group too, to show that the tightening reaches
  // folders and not only files.
  chmod((dir_ / "Library/WebKit/databases").c_str(), 0775);
  // A link in the website data leaves what it points at alone.
  char pattern[] = "/tmp/cabinet-outside-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  outside_ = pattern;
  std::ofstream(outside_ / "shared.txt") << "shared";
  chmod((outside_ / "shared.txt").c_str(), 0644);
  fs::create_symlink(outside_ / "shared.txt", dir_ / "Library/WebKit/link");

  ASSERT_FALSE(createStorageContainer(dir_));
  EXPECT_EQ(modeOf(dir_), 0700u);
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "WebKit")) {
    // A link's own mode says nothing about access; what matters is its target, checked separately
    // below.
    if (entry.is_symlink()) continue;
    EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
  }
  EXPECT_EQ(modeOf(dir_ / "WebKit"), 0700u);
  // Named one by one as well, because the loop above checks only what it finds and would pass if
  // the files had not been moved.
  EXPECT_EQ(modeOf(dir_ / "WebKit/Data/databases/indexeddb/v1/db.sqlite3"), 0600u);
  EXPECT_EQ(modeOf(dir_ / "WebKit/Cache/body"), 0600u);
  // A chmod on the link would have followed it and left this file at 0600.
  EXPECT_EQ(modeOf(outside_ / "shared.txt"), 0644u);
  // The game's own files are out of others' reach through the container.
  EXPECT_EQ(modeOf(dir_ / "Documents/save.json"), 0644u);
}

}  // namespace
}  // namespace cabinet::app
