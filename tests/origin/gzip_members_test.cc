/*
 * Checks the search that tells whether a gzip file may hold more than one member, against real
 * files in a temporary folder. Small builders make members with known content or an exact length,
 * a helper writes them out and asks, and the tests compare the answers. The answer leans towards
 * yes: a gzip file stored inside a single member counts as several, while a bare magic does not.
 */
#include "cabinet/origin/gzip_members.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "cabinet/base/unique_fd.h"
#include "compress.h"
#include "temp_root.h"

namespace cabinet::origin {
namespace {

// A member whose deflate stream stores its bytes as they are: whatever the
// text holds shows in the file, a member's magic included.
std::string storedGzipOf(std::string_view text) {
  return gzipOf(text, 0);
}

// A stored member of exactly `size` bytes, when there is one.
std::string storedGzipOfSize(std::size_t size) {
  // Stored blocks have headers of their own, so the overhead grows in steps with the text. It is
  // measured on a text 64 bytes shorter than the member, and the loop then tries one length either
  // side of the estimate too. A size below 64 would wrap the unsigned subtraction.
  const std::size_t overhead = storedGzipOf(std::string(size - 64, 'x')).size() - (size - 64);
  for (std::size_t text = size - overhead - 1; text <= size - overhead + 1; ++text) {
    std::string member = storedGzipOf(std::string(text, 'x'));
    if (member.size() == size) return member;
  }
  return {};
}

bool several(TempRoot& dir, const std::string& bytes) {
  const auto path = dir.root() / "file.js.gz";
  dir.write(path, bytes);
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return mayHoldSeveralGzipMembers(fd.get(), bytes.size());
}

TEST(GzipMembers, SeveralWhereAMemberStartsPastTheFirstHeader) {
  // The length is given because the last byte is a NUL, which would otherwise be left out of the
  // string.
  const std::string magic("\x1f\x8b\x08\x00", 4);
  struct Case {
    const char* what;
    std::string bytes;
    bool several;
  };
  const Case cases[] = {
      {"one member", gzipOf("var a = 1;\n"), false},
      {"two members", gzipOf("var a = 1;\n") + gzipOf("var b = 2;\n"), true},
      {"three members", gzipOf("a") + gzipOf("b") + gzipOf("c"), true},
      {"a second member that is empty", gzipOf("a") + gzipOf(""), true},
      {"a member's magic inside the one member", storedGzipOf("a" + magic + "b"), false},
      {"that magic, and a member after it", storedGzipOf("a" + magic + "b") + gzipOf("c"), true},
      {"bytes after the member that are no member", gzipOf("a") + "junk after the stream", false},
      {"zeros after the member", gzipOf("a") + std::string(64, '\0'), false},
      {"a magic with a reserved flag after the member",
       gzipOf("a") + std::string("\x1f\x8b\x08\xe0", 4) + std::string(32, '\0'), false},
      {"a member after a broken one",
       gzipOf("a").substr(0, 10) + std::string(40, '\x07') + gzipOf("b"), true},
      {"a gzip file stored inside the one member",
       storedGzipOf("a text before it, " + gzipOf("inner")), true},
      {"a member cut short after the first", gzipOf("a") + gzipOf("b").substr(0, 14), false},
      {"nothing", "", false},
      {"less than two members could take", gzipOf(""), false},
  };
  TempRoot dir;
  for (const auto& c : cases) EXPECT_EQ(several(dir, c.bytes), c.several) << c.what;
}

// The file is looked through a piece at a time: a second member's header is
// found wherever it falls against a piece's end.
TEST(GzipMembers, AMemberAcrossAPiecesEnd) {
  TempRoot dir;
  // This is offset 1048596. The second member starts at 1048592 to 1048597, so its first four
  // bytes end right at the piece's end, straddle it, or start at or past it.
  constexpr std::size_t kPieceEnd = 20 + (1 << 20);
  for (std::size_t first = kPieceEnd - 4; first <= kPieceEnd + 1; ++first) {
    const std::string member = storedGzipOfSize(first);
    ASSERT_EQ(member.size(), first);
    EXPECT_TRUE(several(dir, member + gzipOf("tail"))) << "the second member at " << first;
  }
}

TEST(GzipMembers, AFindingFollowsTheFile) {
  TempRoot dir;
  const auto path = dir.root() / "game.js.gz";
  const GzipMemberCheck check;
  // The descriptor is opened anew for each question and the stamp is taken from it, so both speak
  // of the same file.
  const auto ask = [&] {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    ::fstat(fd.get(), &info);
    return check.severalMembers(
        fd.get(), {.device = static_cast<std::uint64_t>(info.st_dev),
                   .inode = static_cast<std::uint64_t>(info.st_ino),
                   .size = static_cast<std::uint64_t>(info.st_size),
                   .modifiedNs = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
                   .changedNs = info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec});
  };
  dir.write(path, gzipOf("var a;\n"));
  EXPECT_FALSE(ask());
  EXPECT_FALSE(ask());
  // Writing truncates the file in place: device and inode stay, and only size and times can show
  // that the earlier finding is out of date.
  dir.write(path, gzipOf("var a;\n") + gzipOf("var b;\n"));
  EXPECT_TRUE(ask());
  dir.write(path, gzipOf("var a; var b;\n"));
  EXPECT_FALSE(ask());
}

}  // namespace
}  // namespace cabinet::origin
