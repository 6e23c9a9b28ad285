/*
 * Checks that openContentPath, which works through descriptors, gives the same answers as
 * resolveContentPath, which works on path names. The fixture adds links, hidden names and a pipe
 * to a shared game tree, then opens the root. Its helpers expected and opened put both answers
 * into one string form, with inode number and name for a file, so comparing two strings shows
 * whether both reached the same file. Further tests pin the contents themselves, the name reported
 * for a linked file, and roots that do not open.
 */
#include "cabinet/origin/content_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "cabinet/origin/content_path.h"
#include "temp_root.h"

namespace cabinet::origin {
namespace {

namespace fs = std::filesystem;

// A root with every kind of name the rules tell apart, links in and out
// included, so that most paths take the one-lookup way and the rest the
// name-by-name one.
class OpenContentPath : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.writeGameWithLinks();
    dir.write(dir.outside() / "index.html", "outside");
    dir.write(dir.root() / ".git" / "index.html", "hidden");
    dir.write(dir.root() / "game.js.gz", "gz");
    fs::create_symlink("game.js.gz", dir.root() / "linked.js.gz");
    fs::create_directories(dir.root() / "linked-index");
    // The target is read from inside linked-index, so it names js/game.js under the root. This
    // index is served, unlike the two below.
    fs::create_symlink("../js/game.js", dir.root() / "linked-index" / "index.html");
    fs::create_directories(dir.root() / "index-out");
    fs::create_symlink(dir.outside() / "index.html", dir.root() / "index-out" / "index.html");
    fs::create_directories(dir.root() / "index-hidden");
    // This link stays inside the root but ends at a name under .git. Being inside is therefore not
    // enough: the hidden name has to be noticed after the link is followed.
    fs::create_symlink("../.git/index.html", dir.root() / "index-hidden" / "index.html");
    // A plain open of a pipe for reading waits until a writer comes, and none comes here. The pipe
    // has to be turned down without such a wait, or the test would hang.
    ASSERT_EQ(::mkfifo((dir.root() / "pipe").c_str(), 0600), 0);
    // A failed assertion in SetUp keeps the test body from running, so the tests can rely on an
    // open root.
    root = ContentRoot::open(dir.root());
    ASSERT_TRUE(root.descriptor);
  }

  // What resolveContentPath answers, in the terms of openContentPath.
  std::string expected(const char* path) {
    auto target = resolveContentPath(root.canonical, path);
    if (!target) return "missing";
    if (target->kind == ContentTarget::Kind::Folder) return "-> " + target->slashed;
    std::error_code error;
    // The resolver answers with a path, so the kind of file is checked here to match an open that
    // serves regular files only.
    if (!fs::is_regular_file(target->file, error)) return "missing";
    struct stat info {};
    if (::stat(target->file.c_str(), &info) != 0) return "missing";
    // The name comes from the resolved target, so a link is reported under the name of the file it
    // leads to. Inode numbers identify a file only within one file system, which the whole tree is
    // expected to share.
    return "file " + std::to_string(info.st_ino) + " " + target->file.filename().string();
  }

  std::string opened(const char* path) {
    OpenedContent content = openContentPath(root, path);
    // Running out of descriptors has its own text, which expected never produces, so it cannot
    // pass for a missing file. The same goes for the two failure texts further down.
    switch (content.kind) {
      case OpenedContent::Kind::Missing:
        return "missing";
      case OpenedContent::Kind::OutOfDescriptors:
        return "out of descriptors";
      case OpenedContent::Kind::Folder:
        return "-> " + content.slashed;
      case OpenedContent::Kind::File:
        break;
    }
    struct stat info {};
    if (::fstat(content.file.get(), &info) != 0) return "unstatable";
    if (static_cast<std::uint64_t>(info.st_size) != content.size) return "wrong size";
    return "file " + std::to_string(info.st_ino) + " " + content.name.string();
  }

  TempRoot dir;
  ContentRoot root;
};

// Every rule, both ways: the descriptor walk opens what the rules name, by
// the name whose type it is served as, and nothing else.
TEST_F(OpenContentPath, AgreesWithTheRulesNameByName) {
  // Several rows are other spellings of one name: %65 is "e", so /lev%65ls means /levels. In
  // /index.html%00.png the decoded zero byte would end a C string early and open index.html if it
  // were let through.
  const char* paths[] = {"/",
                         "",
                         "/index.html",
                         "/js/game.js",
                         "/levels",
                         "/levels/",
                         "/levels/.",
                         "/lev%65ls",
                         "//levels",
                         "/js/game.js/",
                         "/scripts",
                         "/scripts/",
                         "/scripts/game.js",
                         "/escape",
                         "/escape/",
                         "/escape/secret.txt",
                         "/.env",
                         "/%2eenv",
                         "/.git/config",
                         "/.git",
                         "/.git/",
                         "/env.txt",
                         "/repo/config",
                         "/repo",
                         "/empty-dir/.keep",
                         "/empty-dir/",
                         "/a%20b.txt",
                         "/alias.js",
                         "/missing.txt",
                         "/js",
                         "/js/",
                         "/leak.txt",
                         "/dangling.txt",
                         "/linked.js.gz",
                         "/linked-index/",
                         "/index-out/",
                         "/index-hidden/",
                         "/pipe",
                         "/pipe/",
                         "/../outside/secret.txt",
                         "/%2e%2e/outside/secret.txt",
                         "/js/%2e%2e/index.html",
                         "/..%5coutside%5csecret.txt",
                         "/index.html%00.png",
                         "/missing/dir/file"};
  for (const char* path : paths) EXPECT_EQ(opened(path), expected(path)) << path;
}

TEST_F(OpenContentPath, OpensWhatThePathNames) {
  struct Case {
    const char* path;
    const char* content;  // nullptr: nothing served
  };
  // Agreement alone would also hold if both ways were wrong alike, so these rows fix what the file
  // must contain.
  const Case cases[] = {
      {"/js/game.js", "game"},      {"/levels/", "levels"},     {"/alias.js", "game"},
      {"/scripts/game.js", "game"}, {"/linked-index/", "game"}, {"/index-out/", nullptr},
      {"/index-hidden/", nullptr},  {"/leak.txt", nullptr},     {"/pipe", nullptr},
  };
  for (const auto& c : cases) {
    OpenedContent content = openContentPath(root, c.path);
    if (!c.content) {
      EXPECT_EQ(content.kind, OpenedContent::Kind::Missing) << c.path;
      continue;
    }
    ASSERT_EQ(content.kind, OpenedContent::Kind::File) << c.path;
    // 64 bytes is more than the longest expected text, so extra contents would be read too and
    // show as a mismatch.
    std::string bytes(64, '\0');
    bytes.resize(
        static_cast<std::size_t>(::pread(content.file.get(), bytes.data(), bytes.size(), 0)));
    EXPECT_EQ(bytes, c.content) << c.path;
  }
}

TEST_F(OpenContentPath, ALinkedFileIsTypedByItsRealName) {
  OpenedContent content = openContentPath(root, "/linked.js.gz");
  ASSERT_EQ(content.kind, OpenedContent::Kind::File);
  // A type or encoding chosen from this name follows the file that holds the bytes, whatever the
  // link is called.
  EXPECT_EQ(content.name, "game.js.gz");
}

TEST(ContentRoot, NoFolderNoRoot) {
  TempRoot dir;
  dir.write(dir.root() / "file", "x");
  EXPECT_FALSE(ContentRoot::open(dir.root() / "nowhere").descriptor);
  EXPECT_FALSE(ContentRoot::open(dir.root() / "file").descriptor);
  // A root that failed to open may still be passed in; the answer is Missing, not a crash.
  EXPECT_EQ(openContentPath(ContentRoot::open(dir.root() / "nowhere"), "/").kind,
            OpenedContent::Kind::Missing);
}

}  // namespace
}  // namespace cabinet::origin
