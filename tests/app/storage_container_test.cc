#include "storage_container.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>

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
  void TearDown() override { fs::remove_all(dir_); }

  std::set<std::string> tree() const {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      entries.insert(fs::relative(entry.path(), dir_).string());
    return entries;
  }

  fs::path dir_;
};

TEST_F(StorageContainerTest, CreatesTheFoldersAndNothingElse) {
  ASSERT_FALSE(createStorageContainer(dir_ / "container"));
  dir_ /= "container";
  EXPECT_EQ(tree(), (std::set<std::string>{"Documents", "Library", "Library/Caches", "tmp"}));
}

TEST_F(StorageContainerTest, KeepsWhatIsThere) {
  fs::create_directories(dir_ / "Documents");
  std::ofstream(dir_ / "Documents" / "save.json") << "{}";
  ASSERT_FALSE(createStorageContainer(dir_));
  EXPECT_TRUE(fs::exists(dir_ / "Documents" / "save.json"));
  EXPECT_TRUE(fs::is_directory(dir_ / "Library" / "Caches"));
}

TEST_F(StorageContainerTest, FailsWhenAFolderIsAFile) {
  std::ofstream(dir_ / "tmp") << "in the way";
  EXPECT_TRUE(createStorageContainer(dir_));
}

}  // namespace
}  // namespace cabinet::app
