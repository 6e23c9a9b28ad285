// Paths given with no "directory": a URL or absolute path reaches only the
// container's folders (Documents/, Library/ with Caches/ and NoCloud/, tmp/),
// never the container itself, what it holds beside them (the web view's data
// in WebKit/) or anything else on the machine.
#include <map>

#include "service_fixture.h"

namespace cabinet::files::testing {
namespace {

// Adds to the service's container a second folder outside it, plus items in the container that no
// call here may reach: WebKit/ and stray.txt. keep.txt in Documents is the reachable counterpart.
class NoLocationTest : public ServiceTest {
 protected:
  NoLocationTest() {
    // mkdtemp overwrites the X's in place, so it needs a writable string. The folder has to share
    // the container's parent, because some rows climb out of the container with ".." and come down
    // again by this folder's name.
    std::string pattern = (fs::temp_directory_path() / "cabinet-outside-XXXXXX").string();
    // Made canonical because refusals name the path with its links resolved, and the temporary
    // folder may itself be reached through a link.
    outside_ = fs::canonical(::mkdtemp(pattern.data()));
    put(outside_ / "secret.txt", "secret");
    put(outside_ / "dir" / "inner.txt", "inner");
    put(root() / "WebKit" / "cookies.sqlite", "jar");
    put(root() / "stray.txt", "stray");
    put(docs() / "keep.txt", "keep");
  }
  ~NoLocationTest() override {
    // The error_code overload keeps a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(outside_, ignored);
  }

  // Links in Documents whose walks end outside, and one ending in tmp/.
  void plantLinks() {
    fs::create_directory_symlink(outside_, docs() / "out");
    fs::create_directory_symlink(root() / "WebKit", docs() / "webkit");
    // The target doesn't exist, so a write that followed this link would create a file outside.
    fs::create_symlink(outside_ / "new.txt", docs() / "dangling-out.txt");
    fs::create_directory_symlink(root() / "tmp", docs() / "to-tmp");
  }

  // "{O}" the outside folder's path, "{o}" its name (beside the container), "{P}" the container's
  // path, "{R}" its URL.
  std::string expand(std::string text) const {
    const std::pair<const char*, std::string> keys[] = {{"{O}", outside_.string()},
                                                        {"{o}", outside_.filename().string()},
                                                        {"{P}", root().string()},
                                                        {"{R}", url(root())}};
    for (const auto& [key, value] : keys) {
      // Repeats until the key is gone, so a text may use it more than once. The 3 is the length of
      // each key; a value that contained its own key would keep the loop going for ever.
      for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
        text.replace(at, 3, value);
      }
    }
    return text;
  }

  // Every item outside the folders the page may reach, with its content.
  std::map<std::string, std::string> untouchable() const {
    std::map<std::string, std::string> items;
    // Folders get a fixed marker in place of content, so comparing two of these maps shows items
    // added, removed or changed.
    auto add = [&items](const fs::path& path) {
      items[path.string()] = fs::is_regular_file(path) ? contents(path) : "<folder>";
    };
    for (const auto& entry : fs::recursive_directory_iterator(outside_)) add(entry.path());
    for (const auto& entry : fs::directory_iterator(root())) {
      const std::string name = entry.path().filename().string();
      // The three folders a page may reach are left out, because calls may change them; tests
      // check those by name.
      if (name == "Documents" || name == "Library" || name == "tmp") continue;
      add(entry.path());
      if (entry.is_directory()) {
        for (const auto& inner : fs::recursive_directory_iterator(entry.path())) add(inner.path());
      }
    }
    return items;
  }

  // The refusal of `pathText` whose walk ends at `itemPath`.
  std::string escape(const std::string& pathText, const std::string& itemPath) const {
    // The text names Documents as the directory even though the call gave none and Library/ and
    // tmp/ are within reach too.
    return "Invalid '" + pathText + "' path: Resolved path '" + itemPath +
           "' is outside of directory '" + docs().string() + "'.";
  }

  // Absolute, with links resolved; removed with everything in it by the destructor.
  fs::path outside_;
};

// One path and its outcome. Both texts go through expand() before use.
struct ResolutionCase {
  const char* path;
  const char* expected;  // the uri, or the path the refusal names ("!" + path)
};

// ".." is worked out at two moments. A whole "..", plain or as %2e%2e, is removed as text before
// links are followed, so to-tmp/%2e%2e/x.txt is Documents/x.txt. In "..%2fstray.txt" the slash is
// encoded, so the dots come into play only after to-tmp has led into tmp/, and the walk ends at
// stray.txt in the container.
TEST_F(NoLocationTest, ResolutionReachesOnlyTheFolders) {
  plantLinks();
  // Folder names must match as whole components, so Documentsx/ and tmpfile.txt are refused
  // despite their beginnings. A step through a folder that doesn't exist still cancels out:
  // Documents/missing/../../stray.txt is stray.txt in the container. An accepted path is answered
  // with its links and scheme as written, so to-tmp stays in the uri, while dots and doubled
  // slashes are tidied away.
  const ResolutionCase cases[] = {
      // Outside the container.
      {"{O}/secret.txt", "!{O}/secret.txt"},
      {"file://{O}/secret.txt", "!{O}/secret.txt"},
      {"file://{O}/", "!{O}"},
      {"/", "!/"},
      {"file:///", "!/"},
      // The container itself, and what it holds beside the folders.
      {"{P}", "!{P}"},
      {"{P}/", "!{P}"},
      {"file://{P}/", "!{P}"},
      {"{P}/stray.txt", "!{P}/stray.txt"},
      {"{P}/WebKit", "!{P}/WebKit"},
      {"{P}/WebKit/cookies.sqlite", "!{P}/WebKit/cookies.sqlite"},
      {"{P}/newdir", "!{P}/newdir"},
      {"{P}/Documentsx/a.txt", "!{P}/Documentsx/a.txt"},
      {"{P}/tmpfile.txt", "!{P}/tmpfile.txt"},
      // Dots, plain and encoded.
      {"{P}/Documents/../WebKit/cookies.sqlite", "!{P}/WebKit/cookies.sqlite"},
      {"{P}/Documents/missing/../../stray.txt", "!{P}/stray.txt"},
      {"file://{P}/Documents/%2e%2e/WebKit/cookies.sqlite", "!{P}/WebKit/cookies.sqlite"},
      {"file://{P}/Documents/..%2f..%2f{o}/secret.txt", "!{O}/secret.txt"},
      {"file://{P}/tmp/%2E%2E/%2E%2E/{o}/secret.txt", "!{O}/secret.txt"},
      // Links whose walk ends outside, dangling ones too.
      {"{P}/Documents/out/secret.txt", "!{O}/secret.txt"},
      {"{P}/Documents/out", "!{O}"},
      {"file://{P}/Documents/out/dir/", "!{O}/dir"},
      {"{P}/Documents/dangling-out.txt", "!{O}/new.txt"},
      {"{P}/Documents/webkit/cookies.sqlite", "!{P}/WebKit/cookies.sqlite"},
      {"file://{P}/Documents/to-tmp/..%2fstray.txt", "!{P}/stray.txt"},
      // Other schemes are judged by the path they decode to.
      {"http://example.com//a//b.txt", "!/a/b.txt"},
      {"http://example.com{P}/WebKit/cookies.sqlite", "!{P}/WebKit/cookies.sqlite"},
      // Inside the folders: reached, and answered as written.
      {"{P}/Documents", "{R}/Documents/"},
      {"{P}/Documents/keep.txt", "{R}/Documents/keep.txt"},
      {"file://{P}/Documents/a%20b.txt", "{R}/Documents/a%20b.txt"},
      {"{P}/Library", "{R}/Library/"},
      {"{P}/Library/x.txt", "{R}/Library/x.txt"},
      {"{P}/Library/Caches/x.txt", "{R}/Library/Caches/x.txt"},
      {"{P}/Library/NoCloud/x.json", "{R}/Library/NoCloud/x.json"},
      {"{P}/tmp/", "{R}/tmp/"},
      {"{P}/tmp/new/deeper/x.txt", "{R}/tmp/new/deeper/x.txt"},
      {"{P}/Documents/../tmp/x.txt", "{R}/tmp/x.txt"},
      {"{P}/Documents/to-tmp/x.txt", "{R}/Documents/to-tmp/x.txt"},
      // Encoded dots are dots, taken as text like plain ones.
      {"file://{P}/Documents/to-tmp/%2e%2e/x.txt", "{R}/Documents/x.txt"},
      {"http://example.com{P}//Documents//b.txt", "http://example.com{P}/Documents/b.txt"},
  };
  for (const auto& c : cases) {
    const std::string path = expand(c.path);
    SCOPED_TRACE(path);
    const std::string expected = expand(c.expected);
    // getUri resolves the path and stops there, so a row may name items that don't exist.
    Answer answer = call("getUri", {{"path", path}});
    [&] {  // a failed row ends only itself
      if (expected.front() == '!') {
        // substr(1) drops the "!" marker. The refusal quotes the path as the caller wrote it and
        // names the resolved one beside it.
        EXPECT_FILE_ERROR(answer, "OS-PLUG-FILE-0006", escape(path, expected.substr(1)));
      } else {
        ASSERT_FALSE(answer.isError()) << answer.error()->message;
        EXPECT_EQ((*answer.result())["uri"], expected);
      }
    }();
  }
}

TEST_F(NoLocationTest, PathsThatAreNotAbsoluteAreRefused) {
  // Nothing to take them against but the shell's working directory.
  // "x:/.//in" is no URL either: its path would start "//" with no host.
  for (const char* path : {"a.txt", "Documents/keep.txt", "./x", "../x", "~/x", "..", "x:/.//in"}) {
    SCOPED_TRACE(path);
    // A write is used because a path that got through would leave a file behind, which the check
    // on the working directory at the end looks for.
    Answer answer = call("writeFile", {{"path", path}, {"data", "x"}, {"encoding", "utf8"}});
    [&] {
      EXPECT_FILE_ERROR(
          answer, "OS-PLUG-FILE-0006",
          "Invalid '" + std::string(path) + "' path: Can't create URL for path '" + path + "'.");
    }();
  }
  // A URL whose path is relative, or does not decode.
  const std::string relative = "x:" + docs().string().substr(1) + "/keep.txt";
  [&] {
    EXPECT_FILE_ERROR(call("readFile", {{"path", relative}}), "OS-PLUG-FILE-0006",
                      escape(relative, docs().string().substr(1) + "/keep.txt"));
  }();
  [&] {
    // %00 decodes to a NUL byte, where a C string would end: the system would see "keep.txt" and
    // not the name that was given.
    EXPECT_FILE_CODE(call("readFile", {{"path", url(docs()) + "/keep.txt%00.png"}}),
                     "OS-PLUG-FILE-0006");
  }();
  EXPECT_FALSE(fs::exists(fs::current_path() / "a.txt"));
}

struct RefusedCall {
  const char* method;
  Json options;  // texts go through expand(); "data" and "encoding" added for writes
};

TEST_F(NoLocationTest, EveryOperationIsRefusedOutside) {
  plantLinks();
  fs::create_directory(root() / "Library" / "NoCloud");
  // Each rename and copy has exactly one end outside the reachable folders, so checking only the
  // source or only the destination would let some of them through. With recursive, the write to
  // out/new/x.txt would create a folder outside as well as a file.
  const RefusedCall calls[] = {
      {"readFile", {{"path", "{O}/secret.txt"}}},
      {"readFile", {{"path", "/etc/hostname"}, {"encoding", "utf8"}}},
      {"readFile", {{"path", "file://{P}/WebKit/cookies.sqlite"}}},
      {"readFile", {{"path", "{P}/Documents/out/secret.txt"}}},
      {"readFileInChunks", {{"path", "{O}/secret.txt"}, {"chunkSize", 4}}},
      {"writeFile", {{"path", "{O}/planted.txt"}}},
      {"writeFile", {{"path", "{P}/WebKit/cookies.sqlite"}}},
      {"writeFile", {{"path", "{P}/planted.txt"}}},
      {"writeFile", {{"path", "{P}/Documents/dangling-out.txt"}}},
      {"writeFile", {{"path", "{P}/Documents/out/new/x.txt"}, {"recursive", true}}},
      {"appendFile", {{"path", "{O}/secret.txt"}}},
      {"appendFile", {{"path", "file://{P}/Documents/webkit/cookies.sqlite"}}},
      {"deleteFile", {{"path", "{O}/secret.txt"}}},
      {"deleteFile", {{"path", "{P}/WebKit"}}},
      {"deleteFile", {{"path", "{P}/Documents/../stray.txt"}}},
      {"mkdir", {{"path", "{O}/newdir"}}},
      {"mkdir", {{"path", "{P}/newdir"}, {"recursive", true}}},
      {"rmdir", {{"path", "{O}/dir"}, {"recursive", true}}},
      {"rmdir", {{"path", "{P}/WebKit"}, {"recursive", true}}},
      {"rmdir", {{"path", "{P}"}, {"recursive", true}}},
      {"readdir", {{"path", "{O}"}}},
      {"readdir", {{"path", "{P}"}}},
      {"readdir", {{"path", "file://{P}/WebKit/"}}},
      {"readdir", {{"path", "/etc"}}},
      {"stat", {{"path", "{O}/secret.txt"}}},
      {"stat", {{"path", "{P}/WebKit/cookies.sqlite"}}},
      {"getUri", {{"path", "{O}/secret.txt"}}},
      // Either end of a transfer outside, with or without "toDirectory".
      {"rename", {{"from", "{O}/secret.txt"}, {"to", "{P}/Documents/stolen.txt"}}},
      {"rename", {{"from", "{P}/Documents/keep.txt"}, {"to", "{O}/moved.txt"}}},
      {"rename",
       {{"from", "{P}/WebKit/cookies.sqlite"}, {"to", "x.txt"}, {"toDirectory", "TEMPORARY"}}},
      {"copy", {{"from", "{P}/WebKit/cookies.sqlite"}, {"to", "{P}/Documents/jar"}}},
      {"copy", {{"from", "{P}/Documents/keep.txt"}, {"to", "{O}/copied.txt"}}},
      {"copy", {{"from", "{P}/Documents/keep.txt"}, {"to", "{P}/WebKit/cookies.sqlite"}}},
      {"copy", {{"from", "{O}/dir"}, {"to", "dir"}, {"toDirectory", "DOCUMENTS"}}},
  };
  // Taken after the links are planted and before the first call, then compared once all the calls
  // are done.
  const auto before = untouchable();
  for (const auto& c : calls) {
    Json options;
    for (const auto& [key, value] : c.options.items()) {
      // Only texts hold placeholders; numbers and booleans such as chunkSize and recursive pass
      // unchanged.
      options[key] = value.is_string() ? Json(expand(value.get<std::string>())) : value;
    }
    // string_view compares the characters, where == on two const char* would compare addresses.
    if (std::string_view(c.method) == "writeFile" || std::string_view(c.method) == "appendFile") {
      options["data"] = "planted";
      options["encoding"] = "utf8";
    }
    SCOPED_TRACE(std::string(c.method) + " " + options.dump());
    Answer answer = call(c.method, options);
    EXPECT_TRUE(answer.isError());
    // A call that wrongly succeeds has no error to look into, so the loop moves on and the
    // remaining calls still run.
    if (!answer.isError()) continue;
    EXPECT_EQ(answer.error()->code.value_or(""), "OS-PLUG-FILE-0006") << answer.error()->message;
    // Only the end of the message is compared, since the resolved path differs from call to call.
    // The wrong-place refusal must be the reason, not some other failure with code 0006.
    EXPECT_NE(answer.error()->message.find("' is outside of directory '" + docs().string() + "'."),
              std::string::npos)
        << answer.error()->message;
  }
  EXPECT_EQ(untouchable(), before);
  // keep.txt is the source of a refused rename, so it must still be in place. The checks after it
  // name what the transfers from outside would have created in Documents and tmp/, which
  // untouchable() leaves out.
  EXPECT_EQ(contents(docs() / "keep.txt"), "keep");
  EXPECT_FALSE(fs::exists(docs() / "stolen.txt"));
  EXPECT_FALSE(fs::exists(docs() / "jar"));
  EXPECT_FALSE(fs::exists(docs() / "dir"));
  EXPECT_FALSE(fs::exists(root() / "tmp" / "x.txt"));
}

// What the service answers, handed back with no directory, names the same item.
TEST_F(NoLocationTest, WhatTheServiceHandsOutWorksWithoutADirectory) {
  // The space and the accented letter have to be encoded in the uri, so using it again also tests
  // that it decodes to the same name.
  const Json written = result("writeFile", {{"path", "saves/slot 1/é.json"},
                                            {"directory", "DOCUMENTS"},
                                            {"data", "{}"},
                                            {"encoding", "utf8"},
                                            {"recursive", true}});
  const std::string fileUri = written["uri"];
  EXPECT_EQ(result("readFile", {{"path", fileUri}, {"encoding", "utf8"}})["data"], "{}");
  // appendFile answers null, not an empty object like deleteFile or mkdir.
  EXPECT_EQ(result("appendFile", {{"path", fileUri}, {"data", "!"}, {"encoding", "utf8"}}), Json());
  EXPECT_EQ(result("readFile", {{"path", fileUri}, {"encoding", "utf8"}})["data"], "{}!");

  // readdir's entries and stat's uri, from each folder the service hands out.
  fs::create_directory(root() / "Library" / "NoCloud");
  for (const char* directory : {"DOCUMENTS", "CACHE", "LIBRARY", "LIBRARY_NO_CLOUD", "TEMPORARY"}) {
    SCOPED_TRACE(directory);
    // An empty path with a directory names the location's own folder.
    const std::string folderUri = result("getUri", {{"path", ""}, {"directory", directory}})["uri"];
    const std::string itemUri =
        result("getUri", {{"path", "item.txt"}, {"directory", directory}})["uri"];
    // The uri must come back unchanged, so that it can be passed from call to call any number of
    // times.
    EXPECT_EQ(result("writeFile", {{"path", itemUri}, {"data", "x"}, {"encoding", "utf8"}})["uri"],
              itemUri);
    EXPECT_EQ(result("stat", {{"path", folderUri}})["uri"], folderUri);
    bool listed = false;
    const Json listing = result("readdir", {{"path", folderUri}});
    // Runs after the write, so the new item has to be among the entries. Other entries count too:
    // each uri, whether of a file or a folder, must lead stat to the same uri.
    for (const Json& entry : listing["files"]) {
      const std::string entryUri = entry["uri"];
      EXPECT_EQ(result("stat", {{"path", entryUri}})["uri"], entryUri);
      listed = listed || entryUri == itemUri;
    }
    EXPECT_TRUE(listed) << itemUri;
  }

  // A folder's uri ends in "/", which is why names can simply be added to it in the calls that
  // follow.
  const std::string statUri =
      result("stat", {{"path", "saves"}, {"directory", "DOCUMENTS"}})["uri"];
  // Names come back decoded, "slot 1" with its space, while the uri keeps the encoded form.
  EXPECT_EQ(result("readdir", {{"path", statUri}})["files"][0]["name"], "slot 1");
  const std::string copyUri =
      result("copy", {{"from", fileUri}, {"to", "copy.json"}, {"toDirectory", "CACHE"}})["uri"];
  // Both ends are full URLs in different folders, Caches and Documents, with neither "directory"
  // nor "toDirectory" to place them.
  EXPECT_EQ(result("rename", {{"from", copyUri}, {"to", statUri + "moved.json"}}), Json::object());
  EXPECT_EQ(contents(docs() / "saves" / "moved.json"), "{}!");
  EXPECT_EQ(result("mkdir", {{"path", statUri + "new"}}), Json::object());
  EXPECT_EQ(result("rmdir", {{"path", statUri + "new"}}), Json::object());
  EXPECT_EQ(result("deleteFile", {{"path", fileUri}}), Json::object());
  EXPECT_FALSE(fs::exists(docs() / "saves" / "slot 1" / "é.json"));
}

// The service is started on a link to the container, so the uris it hands out may be spelled
// differently from the resolved folders they are checked against. They must still be accepted,
// while WebKit/ reached through the same link stays refused.
TEST_F(NoLocationTest, AContainerBehindALinkTakesBackWhatItHandsOut) {
  const fs::path link = root().string() + "-link";
  fs::create_directory_symlink(root(), link);
  // A second service on the same files, so keep.txt from the fixture is there to read.
  auto linked = std::make_shared<FileService>(link, std::make_shared<DownloadEngine>());
  Answer uri = call("getUri", {{"path", "keep.txt"}, {"directory", "DOCUMENTS"}}, linked);
  ASSERT_FALSE(uri.isError()) << uri.error()->message;
  Answer read = call("readFile", {{"path", (*uri.result())["uri"]}, {"encoding", "utf8"}}, linked);
  Answer outside = call("readFile", {{"path", link.string() + "/WebKit/cookies.sqlite"}}, linked);
  // The link lies beside the container, not in it. It goes before the answer to the read is
  // checked, so a failed check there doesn't leave it behind.
  fs::remove(link);
  ASSERT_FALSE(read.isError()) << read.error()->message;
  EXPECT_EQ((*read.result())["data"], "keep");
  EXPECT_FILE_CODE(outside, "OS-PLUG-FILE-0006");
}

}  // namespace
}  // namespace cabinet::files::testing
