// A full disk: a tiny tmpfs mounted over one folder of the container (in a
// private mount namespace), or a file-size limit. The writes fail with their
// codes, nothing already in place is lost where it is promised (copy, rename
// and download destinations, a rename's source), no half-made item is left
// behind, and the service goes on serving.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include "cabinet/files/base64.h"
#include "fault_fixture.h"

namespace cabinet::faults {
namespace {

bool privateMounts = false;  // set by main when this process has its own mount namespace

constexpr std::size_t kBig = 256 * 1024;
const std::string kKept = "the save that must survive";

// Mounts a tmpfs of `bytes` over `folder` and fills it to leave about `left` free.
bool mountFullDisk(const fs::path& folder, std::size_t bytes, std::size_t left) {
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
  Container::put(folder / ".filler", std::string(bytes - left, 'f'));
  return true;
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!privateMounts) GTEST_SKIP() << "no private mount namespace here (needs root)";
  }
  void TearDown() override {
    for (const fs::path& folder : {c.docs(), c.tmp()}) ::umount2(folder.c_str(), MNT_DETACH);
  }
  Container c;
  BodyServer server{kBig};
};

std::vector<std::string> stagingLeftovers(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& name : Container::names(folder))
    // An append in place may leave its file part-written: only other items count.
    if (name != ".filler" && name != "keep.txt" && name != "log.txt") out.push_back(name);
  return out;
}

TEST_F(FullDisk, WritesIntoAFullFolderFailAndLoseNothingPromised) {
  ASSERT_TRUE(mountFullDisk(c.docs(), 1024 * 1024, 32 * 1024));
  Container::put(c.docs() / "keep.txt", kKept);
  Container::put(c.docs() / "log.txt", "log");
  Container::put(c.caches() / "big.bin", std::string(kBig, 'b'));

  struct Case {
    const char* what;
    Json options;
    const char* method;
    const char* code;
  };
  const Json fromCache = {{"from", "big.bin"},
                          {"directory", "CACHE"},
                          {"to", "keep.txt"},
                          {"toDirectory", "DOCUMENTS"}};
  const Case cases[] = {
      {"new file",
       {{"path", "new.bin"},
        {"directory", "DOCUMENTS"},
        {"data", files::base64Encode(std::string(kBig, 'n'))}},
       "writeFile",
       "OS-PLUG-FILE-0013"},
      {"append",
       {{"path", "log.txt"},
        {"directory", "DOCUMENTS"},
        {"data", std::string(kBig, 'a')},
        {"encoding", "utf8"}},
       "appendFile",
       "OS-PLUG-FILE-0013"},
      {"copy over a file", fromCache, "copy", "OS-PLUG-FILE-0013"},
      {"rename over a file, across file systems", fromCache, "rename", "OS-PLUG-FILE-0013"},
      {"download over a file",
       {{"url", server.url()}, {"path", "keep.txt"}},
       "downloadFile",
       "DOWNLOAD"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Answer answer = c.call(k.method, k.options);
    EXPECT_EQ(codeOf(answer), k.code) << messageOf(answer);
    EXPECT_EQ(Container::contents(c.docs() / "keep.txt"), kKept);
    EXPECT_EQ(fs::file_size(c.caches() / "big.bin"), kBig) << "the source went";
    EXPECT_EQ(stagingLeftovers(c.docs()), std::vector<std::string>{}) << "half-made items left";
    EXPECT_EQ(Container::names(c.tmp()), std::vector<std::string>{}) << "temporary files left";
  }
  EXPECT_NE(messageOf(c.call("writeFile", cases[0].options)).find("No space left on device"),
            std::string::npos);

  // Still serving: the failed new file was never made, the part-appended file
  // goes, a small write fits, the kept file reads back.
  EXPECT_FALSE(fs::exists(c.docs() / "new.bin"));
  EXPECT_EQ(codeOf(c.call("deleteFile", {{"path", "log.txt"}, {"directory", "DOCUMENTS"}})),
            "<resolved>");
  EXPECT_EQ(codeOf(c.call("writeFile", {{"path", "small.txt"},
                                        {"directory", "DOCUMENTS"},
                                        {"data", "ok"},
                                        {"encoding", "utf8"}})),
            "<resolved>");
  const Answer read =
      c.call("readFile", {{"path", "keep.txt"}, {"directory", "DOCUMENTS"}, {"encoding", "utf8"}});
  ASSERT_EQ(codeOf(read), "<resolved>");
  EXPECT_EQ((*read.result())["data"], kKept);
}

TEST_F(FullDisk, DownloadIntoAFullTemporaryFolderFailsAndLeavesNothing) {
  ASSERT_TRUE(mountFullDisk(c.tmp(), 128 * 1024, 16 * 1024));
  ::unlink((c.tmp() / ".filler").c_str());
  Container::put(c.tmp() / "filler", std::string(112 * 1024, 'f'));
  Container::put(c.docs() / "keep.txt", kKept);

  for (bool progress : {false, true}) {
    SCOPED_TRACE(progress ? "with progress" : "without progress");
    const Answer answer = c.call(
        "downloadFile", {{"url", server.url()}, {"path", "keep.txt"}, {"progress", progress}});
    EXPECT_EQ(codeOf(answer), "DOWNLOAD") << messageOf(answer);
    EXPECT_EQ(Container::contents(c.docs() / "keep.txt"), kKept);
    EXPECT_EQ(Container::names(c.tmp()), std::vector<std::string>{"filler"});
  }
}

// The same writes under a file-size limit (EFBIG), on an ordinary folder.
class FileSizeLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    Container::put(c.docs() / "keep.txt", kKept);
    Container::put(c.caches() / "big.bin", std::string(kBig, 'b'));
    rlimit limit = saved_;
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  void TearDown() override { ::setrlimit(RLIMIT_FSIZE, &saved_); }
  rlimit saved_{};
  Container c;
  BodyServer server{kBig};
};

TEST_F(FileSizeLimit, OversizedWritesFailAndLoseNothingPromised) {
  struct Case {
    const char* method;
    Json options;
    const char* code;
  };
  const Case cases[] = {
      {"writeFile",
       {{"path", "new.bin"}, {"data", files::base64Encode(std::string(kBig, 'n'))}},
       "OS-PLUG-FILE-0013"},
      {"appendFile",
       {{"path", "keep2.txt"}, {"data", std::string(kBig, 'a')}, {"encoding", "utf8"}},
       "OS-PLUG-FILE-0013"},
      {"copy",
       {{"from", "big.bin"},
        {"directory", "CACHE"},
        {"to", "keep.txt"},
        {"toDirectory", "DOCUMENTS"}},
       "OS-PLUG-FILE-0013"},
      {"downloadFile", {{"url", server.url()}, {"path", "keep.txt"}}, "DOWNLOAD"},
      {"downloadFile",
       {{"url", server.url()}, {"path", "keep.txt"}, {"progress", true}},
       "DOWNLOAD"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method + k.options.dump());
    Json options = k.options;
    if (!options.contains("directory") && k.method != std::string("downloadFile"))
      options["directory"] = "DOCUMENTS";
    const Answer answer = c.call(k.method, options);
    EXPECT_EQ(codeOf(answer), k.code) << messageOf(answer);
    EXPECT_EQ(Container::contents(c.docs() / "keep.txt"), kKept);
    EXPECT_EQ(Container::names(c.tmp()), std::vector<std::string>{});
  }
  std::vector<std::string> docs = Container::names(c.docs());
  std::erase_if(docs, [](const std::string& n) {
    return n == "keep.txt" || n == "keep2.txt" || n == "new.bin";
  });
  EXPECT_EQ(docs, std::vector<std::string>{}) << "half-made items left";

  ::setrlimit(RLIMIT_FSIZE, &saved_);
  const Answer again = c.call("downloadFile", {{"url", server.url()}, {"path", "keep.txt"}});
  EXPECT_EQ(codeOf(again), "<resolved>") << messageOf(again);
  EXPECT_EQ(fs::file_size(c.docs() / "keep.txt"), kBig);
}

}  // namespace
}  // namespace cabinet::faults

int main(int argc, char** argv) {
  // A write past the file-size limit must fail with EFBIG, not kill the process.
  ::signal(SIGXFSZ, SIG_IGN);
  // Mounts made here stay invisible to the rest of the machine.
  cabinet::faults::privateMounts =
      ::unshare(CLONE_NEWNS) == 0 &&
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
