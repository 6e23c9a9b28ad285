/*
 * Checks how a path and an optional directory name become a file URL, and which inputs are
 * refused. The fixture tests send calls to a service on a fresh container and compare the returned
 * uri or the exact error text; where links or backup marking matter, they also look at the disk
 * afterwards. The last three tests call cleanUpUrl, ResolvedUrl::fromText and canonicalPath
 * directly, with no service.
 */
#include "path_resolution.h"

#include <sys/xattr.h>
#include <unistd.h>

#include "service_fixture.h"

namespace cabinet::files::testing {
namespace {

using PathResolutionTest = ServiceTest;

// getUri resolves without touching anything, so it shows resolution itself.
// "{R}" stands for the container's URL, "{P}" for its path.
struct UriCase {
  // A null pointer leaves the key out of the options, while "" sends an empty string. The rows
  // expect both to mean that no location was given.
  const char* directory;  // nullptr: absent
  const char* path;
  // Text that starts with "Invalid " marks a row that must fail; anything else is compared with
  // the uri.
  const char* expected;  // the uri, or the error message
};

std::string expand(std::string text, const std::string& url, const std::string& path) {
  // Both keys are three characters long, which the replace below relies on. The search restarts at
  // the beginning after each replacement, so a value that contained its own key would never
  // finish.
  for (auto [key, value] : {std::pair{"{R}", url}, std::pair{"{P}", path}}) {
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
      text.replace(at, 3, value);
    }
  }
  return text;
}

TEST_F(PathResolutionTest, Table) {
  // These entries show that the disk decides before the name does: "plainfile" has no extension
  // yet gets no trailing slash because it is a file, while the absent "newdir" is taken for a
  // folder and gets one.
  fs::create_directories(docs() / "existingdir");
  put(docs() / "plainfile", "x");
  fs::create_directories(docs() / "http:");
  const UriCase cases[] = {
      // Directory names, exactly as written.
      {"DOCUMENTS", "a/b.txt", "{R}/Documents/a/b.txt"},
      {"DOCUMENTS", "/a/b.txt", "{R}/Documents/a/b.txt"},
      {"DATA", "x.txt", "{R}/Documents/x.txt"},
      {"EXTERNAL", "x.txt", "{R}/Documents/x.txt"},
      {"EXTERNAL_STORAGE", "x.txt", "{R}/Documents/x.txt"},
      {"EXTERNAL_CACHE", "x.txt", "{R}/Documents/x.txt"},
      {"Documents", "x.txt", "{R}/Documents/x.txt"},
      {"FOO", "x.txt", "{R}/Documents/x.txt"},
      {"CACHE", "x.txt", "{R}/Library/Caches/x.txt"},
      {"LIBRARY", "x.txt", "{R}/Library/x.txt"},
      {"LIBRARY_NO_CLOUD", "x.json", "{R}/Library/NoCloud/x.json"},
      {"TEMPORARY", "x.txt", "{R}/tmp/x.txt"},
      // Directory form and the folder itself.
      {"CACHE", "", "{R}/Library/Caches/"},
      {"DOCUMENTS", "newdir", "{R}/Documents/newdir/"},
      {"DOCUMENTS", "new.txt", "{R}/Documents/new.txt"},
      {"DOCUMENTS", ".profile", "{R}/Documents/.profile/"},
      {"DOCUMENTS", "sub/", "{R}/Documents/sub/"},
      {"DOCUMENTS", "existingdir", "{R}/Documents/existingdir/"},
      {"DOCUMENTS", "plainfile", "{R}/Documents/plainfile"},
      // Slashes, dots, percent-encoding.
      {"DOCUMENTS", "a//b///c.txt", "{R}/Documents/a/b/c.txt"},
      {"DOCUMENTS", "missing/../x.txt", "{R}/Documents/x.txt"},
      {"DOCUMENTS", "./a/./b.txt", "{R}/Documents/a/b.txt"},
      {"DOCUMENTS", "a b/\xc3\xa9.txt", "{R}/Documents/a%20b/%C3%A9.txt"},
      {"DOCUMENTS", "100%.txt", "{R}/Documents/100%25.txt"},
      {"DOCUMENTS", "q?#.txt", "{R}/Documents/q%3F%23.txt"},
      // A "://" inside a name keeps its slashes; only the scheme's is restored.
      {"DOCUMENTS", "http:/x.txt", "{R}/Documents/http:/x.txt"},
      {"DOCUMENTS", "http://x.txt", "{R}/Documents/http://x.txt"},
      // Escapes.
      {"DOCUMENTS", "../outside.txt",
       "Invalid '../outside.txt' path: Resolved path '{P}/outside.txt' is outside of directory "
       "'{P}/Documents'."},
      {"CACHE", "../../Documents/a.txt",
       "Invalid '../../Documents/a.txt' path: Resolved path '{P}/Documents/a.txt' is outside of "
       "directory '{P}/Library/Caches'."},
      {"DOCUMENTS", "a/../../x",
       "Invalid 'a/../../x' path: Resolved path '{P}/x' is outside of directory '{P}/Documents'."},
      {"DOCUMENTS", "..",
       "Invalid '..' path: Resolved path '{P}' is outside of directory '{P}/Documents'."},
      // No location: URLs and absolute paths inside the folders.
      {nullptr, "", "Invalid path: Can't create URL for path ''."},
      {"", "", "Invalid path: Can't create URL for path ''."},
      {nullptr, "{P}/Documents/a.txt", "{R}/Documents/a.txt"},
      {"", "{P}/Documents/a.txt", "{R}/Documents/a.txt"},
      {nullptr, "{R}/Documents/a.txt", "{R}/Documents/a.txt"},
      {nullptr, "{R}//Documents//a%20b.txt", "{R}/Documents/a%20b.txt"},
      {nullptr, "{P}/Documents/newdir", "{R}/Documents/newdir/"},
      {nullptr, "http://example.com{P}//Documents//b.txt", "http://example.com{P}/Documents/b.txt"},
  };
  const std::string rootUrl = url(root()), rootPath = root().string();
  for (const auto& c : cases) {
    // The input is expanded as well as the expectation, because some rows pass the container's own
    // path or URL as the path.
    const std::string path = expand(c.path, rootUrl, rootPath);
    Json options = {{"path", path}};
    if (c.directory) options["directory"] = c.directory;
    SCOPED_TRACE(options.dump());
    const std::string expected = expand(c.expected, rootUrl, rootPath);
    Answer answer = call("getUri", options);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (expected.rfind("Invalid ", 0) == 0) {
      EXPECT_FILE_ERROR(answer, "OS-PLUG-FILE-0006", expected);
    } else {
      // An unexpected error ends the whole test here, since there would be no result to read
      // below; the rows after it are not tried.
      ASSERT_FALSE(answer.isError()) << answer.error()->message;
      EXPECT_EQ((*answer.result())["uri"], expected);
    }
  }
  EXPECT_FALSE(fs::exists(docs() / "newdir")) << "getUri creates nothing";
}

TEST_F(PathResolutionTest, DotsOfAnAbsolutePathLeaveTheText) {
  // Joining path parts does not normalise them, so the ".." reaches the service as written and
  // must be resolved there.
  Json r = result("getUri", {{"path", (root() / "Documents" / ".." / "tmp" / "a.txt").string()}});
  EXPECT_EQ(r["uri"], url(root() / "tmp" / "a.txt"));
}

// Uses writeFile rather than getUri, so that the disk can show afterwards whether anything went
// through a link.
TEST_F(PathResolutionTest, SymbolicLinksCannotLeadOut) {
  fs::create_directories(docs() / "inside");
  // The target lies inside the container but outside Documents: the limit is the named directory,
  // not the container as a whole.
  fs::create_directory_symlink(root() / "tmp", docs() / "out");
  fs::create_directory_symlink(docs() / "inside", docs() / "in");
  // The target does not exist yet. The link must be followed all the same, because opening it for
  // writing could create tmp/new.txt.
  fs::create_symlink(root() / "tmp" / "new.txt", docs() / "dangling.txt");
  const std::string p = root().string();
  const std::pair<const char*, std::string> cases[] = {
      {"out/x.txt", "Invalid 'out/x.txt' path: Resolved path '" + p +
                        "/tmp/x.txt' is outside of directory '" + p + "/Documents'."},
      {"out", "Invalid 'out' path: Resolved path '" + p + "/tmp' is outside of directory '" + p +
                  "/Documents'."},
      {"dangling.txt", "Invalid 'dangling.txt' path: Resolved path '" + p +
                           "/tmp/new.txt' is outside of directory '" + p + "/Documents'."},
      {"in/x.txt", ""},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    Answer answer =
        call("writeFile",
             {{"path", path}, {"directory", "DOCUMENTS"}, {"data", "x"}, {"encoding", "utf8"}});
    // An empty message marks the row that must succeed: "in" leads to a folder that is itself
    // under Documents.
    if (message.empty()) {
      EXPECT_FALSE(answer.isError());
    } else {
      EXPECT_FILE_ERROR(answer, "OS-PLUG-FILE-0006", message);
    }
  }
  EXPECT_FALSE(fs::exists(root() / "tmp" / "x.txt"));
  EXPECT_FALSE(fs::exists(root() / "tmp" / "new.txt"));
  EXPECT_TRUE(fs::exists(docs() / "inside" / "x.txt"));
}

TEST_F(PathResolutionTest, FolderBehindALinkIsItsOwnTarget) {
  // A container reached through a symbolic link still contains its items.
  fs::create_directory_symlink(root(), root().string() + "-link");
  auto linked =
      std::make_shared<FileService>(root().string() + "-link", std::make_shared<DownloadEngine>());
  Answer answer = call("getUri", {{"path", "a.txt"}, {"directory", "DOCUMENTS"}}, linked);
  // The link sits beside the container, so the fixture's clean-up would miss it. It is removed
  // before the assertion, which may leave the test early; only the link goes, not the folder
  // behind it.
  fs::remove(root().string() + "-link");
  ASSERT_FALSE(answer.isError()) << answer.error()->message;
}

TEST_F(PathResolutionTest, NoCloudIsExcludedFromBackupOnceItExists) {
  const fs::path noCloud = root() / "Library" / "NoCloud";
  result("getUri", {{"path", "x.json"}, {"directory", "LIBRARY_NO_CLOUD"}});
  EXPECT_FALSE(fs::exists(noCloud)) << "resolution never creates the folder";
  fs::create_directory(noCloud);
  // A probe with an unrelated attribute tells a file system without user attributes from a service
  // that failed to set its own.
  if (::setxattr(noCloud.c_str(), "user.probe", "1", 1, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no user attributes";
  }
  // The same call as before, but now the folder exists, so this time resolution has something to
  // mark.
  result("getUri", {{"path", "x.json"}, {"directory", "LIBRARY_NO_CLOUD"}});
  char value[16] = {};
  const ssize_t size = ::getxattr(noCloud.c_str(), "user.xdg.robots.backup", value, sizeof value);
  // The attribute comes back without a terminating zero, so its length is passed along. A failed
  // read returns -1, which becomes an empty string and fails the comparison.
  EXPECT_EQ(std::string(value, size > 0 ? size : 0), "false");
}

struct CleanUpCase {
  const char* candidate;
  const char* cleaned;
};

TEST(PathCleanUp, SlashesAndSchemes) {
  const CleanUpCase cases[] = {
      {"file:///nonexistent-cabinet//notes///a.txt", "file:///nonexistent-cabinet/notes/a.txt"},
      {"file:////nonexistent-cabinet/a.txt", "file:///nonexistent-cabinet/a.txt"},
      {"http://host//a.txt", "http://host/a.txt"},
      {"file:///nonexistent-cabinet/http://x.txt", "file:///nonexistent-cabinet/http://x.txt"},
      {"file:///nonexistent-cabinet/http:///x.txt", "file:///nonexistent-cabinet/http://x.txt"},
      {"file:///", "file:///"},
      {"file:///nonexistent-cabinet/dir", "file:///nonexistent-cabinet/dir/"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanUpUrl(c.candidate), c.cleaned) << c.candidate;
}

// The root is the exception: its only slash is the whole path, so it stays.
TEST(PathCleanUp, DecodedPathNeverEndsInASlash) {
  EXPECT_EQ(ResolvedUrl::fromText("file:///a/b%20c/").path, "/a/b c");
  EXPECT_EQ(ResolvedUrl::fromText("file:///").path, "/");
}

TEST(CanonicalPath, FollowsLinksAsTheKernelDoes) {
  // mkdtemp writes the final name over the X's, so the pattern has to be a modifiable string.
  std::string pattern = (fs::temp_directory_path() / "cabinet-canon-XXXXXX").string();
  const fs::path base = ::mkdtemp(pattern.data());
  fs::create_directories(base / "real" / "deep");
  fs::create_directory_symlink(base / "real" / "deep", base / "link");
  // A relative target counts from the folder holding the link, so this one leads to real/deep.
  fs::create_symlink("deep", base / "real" / "relative");
  // The temporary folder may itself lie behind a link, so expectations are built from its
  // canonical form.
  const std::string b = fs::canonical(base).string();
  EXPECT_EQ(canonicalPath(b + "/link/x"), b + "/real/deep/x");
  // The link is followed before ".." applies: link becomes real/deep, and its parent is real.
  // Cancelling "link/.." as text would give y directly under the base.
  EXPECT_EQ(canonicalPath(b + "/link/../y"), b + "/real/y");
  EXPECT_EQ(canonicalPath(b + "/real/relative/z"), b + "/real/deep/z");
  // Missing parts are kept as text, so a ".." after one simply removes it, where the kernel would
  // report that the folder does not exist.
  EXPECT_EQ(canonicalPath(b + "/missing/../real"), b + "/real");
  EXPECT_EQ(canonicalPath(b + "/missing/more/file.txt"), b + "/missing/more/file.txt");
  EXPECT_EQ(canonicalPath("/"), "/");
  fs::remove_all(base);
}

}  // namespace
}  // namespace cabinet::files::testing
