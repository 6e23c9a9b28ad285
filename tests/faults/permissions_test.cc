// Permission denied, as a user the permissions bind (CTest starts this binary
// through as-unprivileged when it runs as root). Each refused operation fails
// with its code, leaves the items it could not touch as they were, and the
// service goes on serving.
#include <unistd.h>

#include "cabinet/files/base64.h"
#include "fault_fixture.h"

namespace cabinet::faults {
namespace {

// Fixture with items the process owns but may not fully use. The folder locked can be listed and
// entered but not changed, secret.txt and closed have no permission bits, and outer is open while
// its child inner is not. When SetUp skips, gtest leaves out the test body but still runs
// TearDown.
class PermissionDenied : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores permissions; CTest runs this unprivileged";
    Container::put(c.docs() / "locked" / "file.txt", "inside a read-only folder");
    Container::put(c.docs() / "secret.txt", "unreadable");
    Container::put(c.docs() / "closed" / "x.txt", "x");
    Container::put(c.docs() / "outer" / "inner" / "y.txt", "y");
    // Permissions go away only after the files are in place, because file.txt, x.txt and y.txt
    // could not be created in folders that already refuse writes.
    fs::permissions(c.docs() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(c.docs() / "secret.txt", fs::perms::none);
    fs::permissions(c.docs() / "closed", fs::perms::none);
    // Only the inner folder is closed, so a copy of outer can start on the top level and is
    // refused further down.
    fs::permissions(c.docs() / "outer" / "inner", fs::perms::none);
  }
  // Gives the owner full access again. Until then closed cannot be listed and locked does not let
  // its entries be removed, so the tree could not be cleared. Errors are ignored because after a
  // skip none of these items exist.
  void TearDown() override {
    std::error_code ignored;
    for (const char* item : {"locked", "secret.txt", "closed", "outer/inner"})
      fs::permissions(c.docs() / item, fs::perms::owner_all, ignored);
  }
  Container c;
  BodyServer server{4096};
};

// The cases run one after another in the same container, and the state is checked after each, so a
// leftover is reported under the case that made it.
TEST_F(PermissionDenied, RefusedOperationsFailWithTheirCodesAndChangeNothing) {
  // The text in says is compared only for the file error codes. Cases that expect DOWNLOAD or any
  // error do not look at the message.
  struct Case {
    const char* method;
    Json options;
    const char* code;  // nullptr: any error
    const char* says = "Permission denied";
  };
  // Several cases differ only in which side refuses. Renaming locked/file.txt fails on the folder
  // it leaves, renaming secret.txt on the folder it enters, and copying locked/file.txt has a
  // readable source but no writable target. Writing to secret.txt must fail although its folder is
  // writable, where renaming a new file over it would need no permission on the file itself.
  const Case cases[] = {
      {"writeFile",
       {{"path", "locked/new.txt"}, {"data", "x"}, {"encoding", "utf8"}},
       "OS-PLUG-FILE-0013"},
      {"writeFile",
       {{"path", "secret.txt"}, {"data", "x"}, {"encoding", "utf8"}},
       "OS-PLUG-FILE-0013"},
      {"appendFile",
       {{"path", "secret.txt"}, {"data", "x"}, {"encoding", "utf8"}},
       "OS-PLUG-FILE-0013"},
      {"readFile", {{"path", "secret.txt"}}, "OS-PLUG-FILE-0013"},
      {"readFile",
       {{"path", "secret.txt"}, {"encoding", "utf8"}, {"length", 4}},
       "OS-PLUG-FILE-0013"},
      {"readFileInChunks",
       {{"path", "secret.txt"}, {"chunkSize", 4}},
       "OS-PLUG-FILE-0013",
       "Can't read file."},
      {"deleteFile", {{"path", "locked/file.txt"}}, "OS-PLUG-FILE-0013"},
      {"mkdir", {{"path", "locked/sub"}}, "OS-PLUG-FILE-0013"},
      {"rmdir", {{"path", "locked"}, {"recursive", true}}, "OS-PLUG-FILE-0013"},
      {"readdir", {{"path", "closed"}}, "OS-PLUG-FILE-0013"},
      {"rename", {{"from", "locked/file.txt"}, {"to", "moved.txt"}}, "OS-PLUG-FILE-0013"},
      {"rename", {{"from", "secret.txt"}, {"to", "locked/secret.txt"}}, "OS-PLUG-FILE-0013"},
      {"copy", {{"from", "secret.txt"}, {"to", "copy.txt"}}, "OS-PLUG-FILE-0013"},
      {"copy", {{"from", "closed"}, {"to", "copy"}}, "OS-PLUG-FILE-0013"},
      {"copy", {{"from", "outer"}, {"to", "copy"}}, "OS-PLUG-FILE-0013"},
      {"copy", {{"from", "locked/file.txt"}, {"to", "locked/copy.txt"}}, "OS-PLUG-FILE-0013"},
      {"downloadFile", {{"url", server.url()}, {"path", "locked/d.bin"}}, "DOWNLOAD"},
      {"downloadFile",
       {{"url", server.url()}, {"path", "locked/file.txt"}, {"progress", true}},
       nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method + k.options.dump());
    Json options = k.options;
    // The std::string makes this a comparison of text; two plain char pointers would be compared
    // by address. Downloads are called without a directory option.
    if (k.method != std::string("downloadFile")) options["directory"] = "DOCUMENTS";
    const Answer answer = c.call(k.method, options);
    if (k.code != nullptr) {
      EXPECT_EQ(codeOf(answer), k.code) << messageOf(answer);
    } else {
      EXPECT_TRUE(answer.isError());
    }
    if (k.code != nullptr && std::string(k.code) != "DOWNLOAD") {
      EXPECT_NE(messageOf(answer).find(k.says), std::string::npos) << messageOf(answer);
    }
    // Comparing the whole listing catches both a lost file.txt and an added new.txt, sub, copy.txt
    // or d.bin.
    EXPECT_EQ(Container::names(c.docs() / "locked"), std::vector<std::string>{"file.txt"});
    EXPECT_EQ(Container::contents(c.docs() / "locked" / "file.txt"), "inside a read-only folder");
    EXPECT_FALSE(fs::exists(c.docs() / "moved.txt"));
    EXPECT_FALSE(fs::exists(c.docs() / "copy.txt"));
    EXPECT_FALSE(fs::exists(c.docs() / "copy"));
    EXPECT_EQ(Container::names(c.tmp()), std::vector<std::string>{});
    std::vector<std::string> hidden = Container::names(c.docs());
    // Drops the visible names, such as locked and outer, so that what remains are dot names, none
    // of which the fixture creates.
    std::erase_if(hidden, [](const std::string& name) { return name.front() != '.'; });
    EXPECT_EQ(hidden, std::vector<std::string>{}) << "a failed operation left a half-made item";
  }
  // The test itself needs read access to see that the refused writes and appends left the old
  // text.
  fs::permissions(c.docs() / "secret.txt", fs::perms::owner_read);
  EXPECT_EQ(Container::contents(c.docs() / "secret.txt"), "unreadable");

  // Still serving.
  EXPECT_EQ(
      codeOf(c.call(
          "writeFile",
          {{"path", "ok.txt"}, {"directory", "DOCUMENTS"}, {"data", "ok"}, {"encoding", "utf8"}})),
      "<resolved>");
  EXPECT_EQ(codeOf(c.call("stat", {{"path", "secret.txt"}, {"directory", "DOCUMENTS"}})),
            "<resolved>");
}

}  // namespace
}  // namespace cabinet::faults
