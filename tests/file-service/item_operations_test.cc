/*
 * Runs the service's operations on files and folders in a real container on disk, and checks both
 * the answer and what is left on disk afterwards. Tests build their options with at() for one item
 * or between() for a source and a destination, then use result() where success is expected and
 * call() where an error is. Times are checked twice: through stat, and directly on
 * millisecondsSinceEpoch for values a file can't easily be given.
 */
#include "item_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "service_fixture.h"

namespace cabinet::files::testing {
namespace {

using ItemTest = ServiceTest;

// Options for one item in Documents. Keys in `extra` are merged last, so they also replace the
// defaults.
Json at(const char* path, Json extra = Json::object()) {
  Json options = {{"path", path}, {"directory", "DOCUMENTS"}};
  options.update(extra);
  return options;
}

// Options for a transfer inside Documents. "directory" places both ends unless `extra` brings a
// "toDirectory" that names another location for "to".
Json between(const char* from, const char* to, Json extra = Json::object()) {
  Json options = {{"from", from}, {"to", to}, {"directory", "DOCUMENTS"}};
  options.update(extra);
  return options;
}

TEST_F(ItemTest, MissingItemsAreNotFound) {
  for (const char* method : {"deleteFile", "rmdir", "readdir", "stat"}) {
    for (bool recursive : {false, true}) {
      // The URL ends in "/" for these methods although nothing exists at the path, and deleteFile
      // is no exception. The value of recursive makes no difference to a missing item.
      EXPECT_FILE_ERROR(call(method, at("gone", {{"recursive", recursive}})), "OS-PLUG-FILE-0008",
                        "'" + std::string(method) + "' failed because file at '" +
                            url(docs() / "gone") + "/' does not exist.");
    }
  }
  for (const char* method : {"rename", "copy"}) {
    // Unlike the methods above, transfers name the missing source without a trailing slash.
    EXPECT_FILE_ERROR(call(method, between("gone.txt", "x.txt")), "OS-PLUG-FILE-0008",
                      "'" + std::string(method) + "' failed because file at '" +
                          url(docs() / "gone.txt") + "' does not exist.");
  }
}

TEST_F(ItemTest, DeleteFile) {
  put(docs() / "f.txt", "x");
  put(docs() / "tree" / "a" / "b.txt", "x");
  EXPECT_EQ(result("deleteFile", at("f.txt")), Json::object());
  // deleteFile takes a folder with everything in it, without needing recursive as rmdir does.
  EXPECT_EQ(result("deleteFile", at("tree")), Json::object());
  EXPECT_FALSE(fs::exists(docs() / "f.txt"));
  EXPECT_FALSE(fs::exists(docs() / "tree"));
  // A link goes, not what it points to.
  put(docs() / "target.txt", "t");
  fs::create_symlink(docs() / "target.txt", docs() / "link.txt");
  result("deleteFile", at("link.txt"));
  // is_symlink looks at the link itself, whereas exists would follow it to the target.
  EXPECT_FALSE(fs::is_symlink(docs() / "link.txt"));
  EXPECT_TRUE(fs::exists(docs() / "target.txt"));
}

TEST_F(ItemTest, Mkdir) {
  EXPECT_EQ(result("mkdir", at("one")), Json::object());
  EXPECT_TRUE(fs::is_directory(docs() / "one"));
  const std::string exists =
      "Directory at '" + url(docs() / "one") + "/' already exists, cannot be overwritten.";
  EXPECT_FILE_ERROR(call("mkdir", at("one")), "OS-PLUG-FILE-0010", exists);
  // recursive only creates missing parents; it doesn't make an existing folder acceptable the way
  // "mkdir -p" does.
  EXPECT_FILE_ERROR(call("mkdir", at("one", {{"recursive", true}})), "OS-PLUG-FILE-0010", exists);
  put(docs() / "file.txt", "x");
  // A plain file in the way gives the same error as a folder.
  EXPECT_FILE_CODE(call("mkdir", at("file.txt")), "OS-PLUG-FILE-0010");

  EXPECT_FILE_ERROR(call("mkdir", at("a/b/c")), "OS-PLUG-FILE-0011",
                    "Missing parent directory - possibly recursive=false was passed or parent "
                    "directory creation failed.");
  // The refusal comes before anything is created, so not even the first missing parent is left
  // behind.
  EXPECT_FALSE(fs::exists(docs() / "a"));
  result("mkdir", at("a/b/c", {{"recursive", true}}));
  EXPECT_TRUE(fs::is_directory(docs() / "a/b/c"));

  // The parent check comes first: a missing parent wins over an existing item.
  EXPECT_FILE_CODE(call("mkdir", at("file.txt/sub")), "OS-PLUG-FILE-0013");
  // A parent that is a file isn't a missing parent: the code is 0013 rather than 0011, and
  // recursive doesn't change that.
  EXPECT_FILE_CODE(call("mkdir", at("file.txt/sub/deeper", {{"recursive", true}})),
                   "OS-PLUG-FILE-0013");
}

TEST_F(ItemTest, Rmdir) {
  fs::create_directory(docs() / "empty");
  EXPECT_EQ(result("rmdir", at("empty")), Json::object());
  EXPECT_FALSE(fs::exists(docs() / "empty"));

  // A dot file counts as contents, so a folder that merely looks empty is still refused.
  put(docs() / "hidden" / ".dot", "x");
  EXPECT_FILE_ERROR(call("rmdir", at("hidden")), "OS-PLUG-FILE-0012",
                    "Cannot delete directory with children; received recursive=false but "
                    "directory has contents.");
  EXPECT_TRUE(fs::exists(docs() / "hidden" / ".dot"));
  result("rmdir", at("hidden", {{"recursive", true}}));
  EXPECT_FALSE(fs::exists(docs() / "hidden"));

  put(docs() / "file.txt", "x");
  // Without recursive the folder is listed first to see whether it is empty, so on a plain file it
  // is the listing that fails. With recursive the file is simply removed.
  EXPECT_FILE_ERROR(call("rmdir", at("file.txt")), "OS-PLUG-FILE-0013",
                    "'rmdir' failed with: Couldn't list '" + (docs() / "file.txt").string() +
                        "': Not a directory.");
  result("rmdir", at("file.txt", {{"recursive", true}}));
  EXPECT_FALSE(fs::exists(docs() / "file.txt"));
}

TEST_F(ItemTest, Readdir) {
  fs::create_directory(docs() / "empty");
  // An empty folder answers an empty array; the "files" key is still there.
  EXPECT_EQ(result("readdir", at("empty")), Json({{"files", Json::array()}}));

  put(docs() / "list" / "a.txt", "abc");
  put(docs() / "list" / ".hidden", "");
  put(docs() / "list" / "sub" / "inner.txt", "not listed");
  Json files = result("readdir", at("list"))["files"];
  // Three entries: the dot file is listed, "." and ".." are not, and the contents of "sub" stay
  // out because the listing goes one level deep.
  ASSERT_EQ(files.size(), 3u);
  // Keyed by name because directory order isn't fixed.
  std::map<std::string, Json> byName;
  for (const auto& entry : files) {
    EXPECT_EQ(entry.size(), 6u) << entry.dump();
    byName[entry["name"]] = entry;
  }
  EXPECT_EQ(byName["a.txt"]["type"], "file");
  EXPECT_EQ(byName["a.txt"]["size"], 3);
  EXPECT_EQ(byName["a.txt"]["uri"], url(docs() / "list" / "a.txt"));
  EXPECT_EQ(byName[".hidden"]["type"], "file");
  EXPECT_EQ(byName["sub"]["type"], "directory");
  EXPECT_EQ(byName["sub"]["uri"], url(docs() / "list" / "sub") + "/");

  put(docs() / "plain.txt", "x");
  EXPECT_FILE_CODE(call("readdir", at("plain.txt")), "OS-PLUG-FILE-0013");
}

TEST_F(ItemTest, StatAnswersTheSixKeys) {
  put(docs() / "s.txt", "12345");
  Json attributes = result("stat", at("s.txt"));
  EXPECT_EQ(attributes.size(), 6u);
  EXPECT_EQ(attributes["name"], "s.txt");
  EXPECT_EQ(attributes["type"], "file");
  EXPECT_EQ(attributes["size"], 5);
  EXPECT_EQ(attributes["uri"], url(docs() / "s.txt"));
  EXPECT_TRUE(attributes["ctime"].is_number_unsigned());
  EXPECT_TRUE(attributes["mtime"].is_number_unsigned());

  // An absolute path needs no "directory". A folder's name is its last path component, and its uri
  // ends in "/".
  Json folder = result("stat", {{"path", docs().string()}});
  EXPECT_EQ(folder["type"], "directory");
  EXPECT_EQ(folder["name"], "Documents");
  EXPECT_EQ(folder["uri"], url(docs()) + "/");
}

TEST_F(ItemTest, StatOfALinkIsTheLinkItself) {
  fs::create_directory(root() / "tmp" / "far");
  // The link is made before its target exists, which is fine because a link only stores the path
  // as text.
  fs::create_directory_symlink(docs() / "real", docs() / "alias");
  fs::create_directory(docs() / "real");
  Json attributes = result("stat", at("alias"));
  EXPECT_EQ(attributes["type"], "file");
  // The size of a link is the length of the path it stores. The type is "file" even though the
  // target is a folder, which shows the link isn't followed.
  EXPECT_EQ(attributes["size"], (docs() / "real").string().size());
}

// An overload of at() for times, picked by its two numeric arguments.
struct timespec at(std::int64_t seconds, long nanoseconds) {
  return {seconds, nanoseconds};
}

TEST_F(ItemTest, TimesAreMillisecondsRoundedHalfAway) {
  put(docs() / "t.txt", "x");
  // 1 s and 500000 ns is 1000.5 ms and rounds up to 1001, while 499999 ns stays at 1000. In the
  // last row 999.5 ms rounds up to a full second, which must carry into the seconds.
  const std::tuple<std::int64_t, long, std::uint64_t> cases[] = {
      {1, 500000, 1001},
      {1, 400000, 1000},
      {1, 499999, 1000},
      {0, 0, 0},
      {1700000000, 999500000, 1700000001000},
  };
  for (const auto& [seconds, nanoseconds, ms] : cases) {
    // utimensat takes the access time first and the modification time second; both are set alike.
    const struct timespec times[2] = {at(seconds, nanoseconds), at(seconds, nanoseconds)};
    ASSERT_EQ(::utimensat(AT_FDCWD, (docs() / "t.txt").c_str(), times, 0), 0);
    Json attributes = result("stat", at("t.txt"));
    EXPECT_EQ(attributes["mtime"], ms) << seconds << "." << nanoseconds;
    // The birth time, not the modification time just set.
    if (ms != 0) {
      // Skipped for 0, because a file system that keeps no birth time also reports 0.
      EXPECT_NE(attributes["ctime"], ms);
    }
  }
}

TEST(ItemTimes, Conversion) {
  // Times before 1970 become 0, since the result is unsigned. Seconds too large to multiply by
  // 1000 stop at the highest 64-bit value instead of wrapping round.
  const std::tuple<std::int64_t, std::uint32_t, std::uint64_t> cases[] = {
      {1, 500000, 1001},
      {1, 400000, 1000},
      {0, 499999, 0},
      {0, 500000, 1},
      {-1, 0, 0},
      {-1, 999999999, 0},
      {9223372036854775807, 0, 18446744073709551615ull},
  };
  for (const auto& [seconds, nanoseconds, ms] : cases) {
    EXPECT_EQ(millisecondsSinceEpoch(seconds, nanoseconds), ms) << seconds << " " << nanoseconds;
  }
}

TEST_F(ItemTest, BirthTimeIsReportedOrZero) {
  put(docs() / "born.txt", "x");
  struct statx st;
  ASSERT_EQ(::statx(AT_FDCWD, (docs() / "born.txt").c_str(), 0, STATX_BTIME, &st), 0);
  // The kernel sets STATX_BTIME in the returned mask only when the file system supplied a birth
  // time; without that bit the field means nothing and 0 is expected.
  const std::uint64_t expected =
      (st.stx_mask & STATX_BTIME)
          ? millisecondsSinceEpoch(st.stx_btime.tv_sec, st.stx_btime.tv_nsec)
          : 0;
  EXPECT_EQ(result("stat", at("born.txt"))["ctime"], expected);
}

TEST_F(ItemTest, GetUriCreatesNothing) {
  // Neither the item nor its parent has to exist for its URI to be given.
  EXPECT_EQ(result("getUri", at("new/item.txt")), Json({{"uri", url(docs() / "new/item.txt")}}));
  EXPECT_FALSE(fs::exists(docs() / "new"));
}

TEST_F(ItemTest, Rename) {
  put(docs() / "a.txt", "A");
  EXPECT_EQ(result("rename", between("a.txt", "b.txt")), Json::object());
  EXPECT_FALSE(fs::exists(docs() / "a.txt"));
  EXPECT_EQ(contents(docs() / "b.txt"), "A");

  put(docs() / "old.txt", "old");
  result("rename", between("b.txt", "old.txt"));
  EXPECT_EQ(contents(docs() / "old.txt"), "A");
  EXPECT_FALSE(fs::exists(docs() / "b.txt"));

  // "/old.txt" is taken inside Documents and so names the source itself. Renaming an item onto
  // itself succeeds and must not lose it, which clearing the destination first would do.
  EXPECT_EQ(result("rename", between("old.txt", "/old.txt")), Json::object());
  EXPECT_EQ(contents(docs() / "old.txt"), "A");

  fs::create_directory(docs() / "dir");
  // An existing folder is never replaced, not even an empty one, and both items stay where they
  // were.
  EXPECT_FILE_CODE(call("rename", between("old.txt", "dir")), "OS-PLUG-FILE-0013");
  EXPECT_TRUE(fs::exists(docs() / "old.txt"));
  EXPECT_TRUE(fs::is_directory(docs() / "dir"));
  // A missing destination parent is a plain operation failure, not mkdir's 0011.
  EXPECT_FILE_CODE(call("rename", between("old.txt", "nowhere/x.txt")), "OS-PLUG-FILE-0013");
  fs::create_directory(docs() / "other");
  // POSIX rename() would replace the empty folder "other", so this refusal has to come from the
  // service's own check.
  EXPECT_FILE_CODE(call("rename", between("dir", "other")), "OS-PLUG-FILE-0013");
  EXPECT_TRUE(fs::is_directory(docs() / "dir"));
  EXPECT_TRUE(fs::is_directory(docs() / "other"));

  // Folders move with their contents, and may replace a file.
  put(docs() / "tree" / "in.txt", "in");
  result("rename", between("tree", "moved"));
  EXPECT_EQ(contents(docs() / "moved" / "in.txt"), "in");
  // POSIX rename() refuses to put a folder over a file, so the service has to do more here than
  // pass the call on.
  result("rename", between("moved", "old.txt"));
  EXPECT_EQ(contents(docs() / "old.txt" / "in.txt"), "in");
}

TEST_F(ItemTest, RenameAndCopyBetweenLocations) {
  put(docs() / "x.txt", "X");
  // "directory" still places "from"; only "to" moves to the cache folder.
  result("copy", between("x.txt", "x.txt", {{"toDirectory", "CACHE"}}));
  EXPECT_EQ(contents(root() / "Library/Caches/x.txt"), "X");
  // An empty or unknown toDirectory means the source's location.
  result("copy", between("x.txt", "y.txt", {{"toDirectory", ""}}));
  result("copy", between("x.txt", "z.txt", {{"toDirectory", "NOPE"}}));
  EXPECT_TRUE(fs::exists(docs() / "y.txt"));
  EXPECT_TRUE(fs::exists(docs() / "z.txt"));
  // No directory for "from": an absolute path; toDirectory alone places "to".
  Json options = {
      {"from", (docs() / "x.txt").string()}, {"to", "moved.txt"}, {"toDirectory", "TEMPORARY"}};
  result("rename", options);
  EXPECT_EQ(contents(root() / "tmp/moved.txt"), "X");
}

// rename() can't cross file systems and fails with EXDEV, so the move has to end in a copy and a
// removed source. The test needs a writable /dev/shm on another device than Documents and is
// skipped without one.
TEST_F(ItemTest, RenameOntoAnotherFileSystem) {
  struct stat here, there;
  if (::stat(docs().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second file system to move to";
  }
  // The temporary folder lives on the second file system.
  const fs::path shm = fs::path("/dev/shm") / ("cabinet-" + root().filename().string());
  fs::create_directory(shm);
  // fs::remove deletes a folder only if it is empty, which tmp has to be before the link can take
  // its name.
  fs::remove(root() / "tmp");
  fs::create_directory_symlink(shm, root() / "tmp");
  put(docs() / "tree" / "a.txt", "A");
  EXPECT_EQ(result("rename", between("tree", "tree", {{"toDirectory", "TEMPORARY"}})),
            Json::object());
  EXPECT_EQ(contents(shm / "tree" / "a.txt"), "A");
  EXPECT_FALSE(fs::exists(docs() / "tree"));
  // This folder is outside the fixture's container, so the test removes it itself.
  fs::remove_all(shm);
}

TEST_F(ItemTest, Copy) {
  put(docs() / "src.txt", "S");
  // copy answers the destination's uri, where rename answers an empty object.
  EXPECT_EQ(result("copy", between("src.txt", "dst.txt")),
            Json({{"uri", url(docs() / "dst.txt")}}));
  EXPECT_EQ(contents(docs() / "dst.txt"), "S");
  EXPECT_EQ(contents(docs() / "src.txt"), "S");

  // The old content is longer than the new, so overwriting without cutting the file would leave a
  // visible tail.
  put(docs() / "dst.txt", "old and longer");
  result("copy", between("src.txt", "dst.txt"));
  EXPECT_EQ(contents(docs() / "dst.txt"), "S");

  // "./src.txt" is the source itself: the copy succeeds and answers the path without the dot.
  EXPECT_EQ(result("copy", between("src.txt", "./src.txt")),
            Json({{"uri", url(docs() / "src.txt")}}));

  EXPECT_FILE_CODE(call("copy", between("src.txt", "missing/dst.txt")), "OS-PLUG-FILE-0013");
  EXPECT_FALSE(fs::exists(docs() / "missing"));

  put(docs() / "tree" / "a" / "b.txt", "B");
  // The link must arrive as a link, not as a copy of the file it points to.
  fs::create_symlink("a/b.txt", docs() / "tree" / "link");
  EXPECT_EQ(result("copy", between("tree", "copied"))["uri"], url(docs() / "copied") + "/");
  EXPECT_EQ(contents(docs() / "copied" / "a" / "b.txt"), "B");
  EXPECT_TRUE(fs::is_symlink(docs() / "copied" / "link"));
  EXPECT_TRUE(fs::exists(docs() / "tree" / "a" / "b.txt"));

  fs::create_directory(docs() / "dir");
  EXPECT_FILE_CODE(call("copy", between("src.txt", "dir")), "OS-PLUG-FILE-0013");
  EXPECT_TRUE(fs::is_empty(docs() / "dir"));
  // A folder can't be copied into itself, since the copy would become part of what is being
  // copied. The refusal leaves no "inside" folder behind.
  EXPECT_FILE_CODE(call("copy", between("tree", "tree/inside")), "OS-PLUG-FILE-0013");
  EXPECT_FALSE(fs::exists(docs() / "tree" / "inside"));
}

// A failed copy onto an existing file leaves that file as it was, and no
// staging remains behind. (A pipe inside the source cannot be copied.)
TEST_F(ItemTest, FailedCopyKeepsTheDestination) {
  put(docs() / "dst", "keep me");
  put(docs() / "src" / "a.txt", "a");
  ASSERT_EQ(::mkfifo((docs() / "src" / "pipe").c_str(), 0600), 0);
  EXPECT_FILE_CODE(call("copy", between("src", "dst")), "OS-PLUG-FILE-0013");
  EXPECT_EQ(contents(docs() / "dst"), "keep me");
  std::vector<std::string> names;
  // The whole of Documents is listed, dot names included, so leftovers beside the destination
  // would show up under any name.
  for (const auto& entry : fs::directory_iterator(docs())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dst", "src"}));
}

}  // namespace
}  // namespace cabinet::files::testing
