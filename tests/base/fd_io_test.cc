/*
 * Checks transfers that go on until they are complete: readFull reads until the buffer is full or
 * the input ends, writeAll writes until everything is out, and both report the bytes moved
 * together with an error. Pipes provide input in pieces and a limited capacity, a memory file
 * provides positions and offsets. Where one side could block, the other runs on its own thread.
 */
#include "cabinet/base/fd_io.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "cabinet/base/unique_fd.h"

namespace cabinet::base {
namespace {

// Both ends of a pipe, each owned by a UniqueFd, so a test can close one end early and leave the
// other open.
struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    in = UniqueFd(fds[0]);
    out = UniqueFd(fds[1]);
  }
  UniqueFd in, out;
};

// A pipe hands its bytes over in pieces: one read gets what is there.
TEST(FdIo, ReadFullGathersPiecesUntilFull) {
  Pipe pipe;
  std::thread writer([&] {
    for (const char* piece : {"ab", "cd", "ef"}) {
      ASSERT_TRUE(writeAll(pipe.out.get(), piece).ok());
      std::this_thread::yield();
    }
  });
  std::string text(6, '\0');
  const FdTransfer read = readFull(pipe.in.get(), text.data(), text.size());
  writer.join();
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(read.bytes, 6u);
  EXPECT_EQ(text, "abcdef");
}

TEST(FdIo, ReadFullStopsAtTheEnd) {
  Pipe pipe;
  ASSERT_TRUE(writeAll(pipe.out.get(), "xyz").ok());
  // Closing the only write end is what marks the end of the input. With it open, readFull would
  // wait for the five bytes still missing from the eight.
  pipe.out.reset();
  std::string text(8, '\0');
  const FdTransfer read = readFull(pipe.in.get(), text.data(), text.size());
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(text.substr(0, read.bytes), "xyz");
}

TEST(FdIo, ReadFullAtAnOffsetLeavesThePosition) {
  UniqueFd file(memfd_create("fd-io-test", MFD_CLOEXEC));
  ASSERT_TRUE(file);
  ASSERT_EQ(writeAll(file.get(), "0123456789").bytes, 10u);
  // Writing left the position at 10, so it goes back to 0 for the last read to start from a known
  // place.
  ASSERT_EQ(::lseek(file.get(), 0, SEEK_SET), 0);
  std::string text(4, '\0');
  EXPECT_EQ(readFull(file.get(), text.data(), text.size(), 3).bytes, 4u);
  EXPECT_EQ(text, "3456");
  // Without an offset the read uses the file's position. Getting "01" shows that the read at
  // offset 3 did not move it.
  EXPECT_EQ(readFull(file.get(), text.data(), 2).bytes, 2u);
  EXPECT_EQ(text.substr(0, 2), "01");
}

// A write larger than the pipe holds goes out in several writes.
TEST(FdIo, WriteAllWritesEverything) {
  Pipe pipe;
  const std::string big(1 << 20, 'q');
  std::string got(big.size(), '\0');
  // The reader has to be running before the write starts: writeAll would block for good once the
  // pipe was full.
  std::thread reader(
      [&] { EXPECT_EQ(readFull(pipe.in.get(), got.data(), got.size()).bytes, big.size()); });
  const FdTransfer written = writeAll(pipe.out.get(), big);
  reader.join();
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(written.bytes, big.size());
  EXPECT_EQ(got, big);
}

TEST(FdIo, FailuresSayWhy) {
  char byte;
  EXPECT_EQ(readFull(-1, &byte, 1).error, EBADF);
  EXPECT_EQ(writeAll(-1, "x").error, EBADF);
  // A duplicate, so that closing it leaves the process's standard input open.
  UniqueFd closed(::dup(STDIN_FILENO));
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed.close(), 0);
  EXPECT_FALSE(closed);
}

}  // namespace
}  // namespace cabinet::base
