/*
 * Checks ownership hand-over with a pipe, whole transfers larger than a pipe holds using a writer
 * thread, and the exact error texts and close-on-exec flag of a directory opened read-only.
 */
#include "common/runtime/util/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace util {
namespace {

TEST(UniqueFd, ClosesOnceAndHandsOver) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd read(fds[0]);
  {
    UniqueFd write(fds[1]);
    UniqueFd moved = std::move(write);
    EXPECT_FALSE(write.valid());
    EXPECT_TRUE(moved);
  }
  // The write end is closed: the reader sees the end at once.
  char c;
  // A read returns 0 only when no write end is open, which shows that `moved` closed fds[1] when
  // it left scope.
  EXPECT_EQ(::read(read.get(), &c, 1), 0);
  int raw = read.release();
  EXPECT_FALSE(read);
  // An empty Status tests true.
  EXPECT_TRUE(read.Close("x")) << "closing nothing is no error";
  // This close succeeds only if `raw` was still open.
  EXPECT_EQ(::close(raw), 0) << "release gave the descriptor up without closing it";
}

TEST(UniqueFd, WholeWritesAndReadsThroughAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd read(fds[0]), write(fds[1]);
  // Larger than a pipe holds, so both sides must loop.
  const std::string data(3 << 20, 'x');
  // The write runs on its own thread because 3 MiB cannot fit in the pipe, and a single thread
  // would block before it ever started reading.
  std::thread writer([&] {
    EXPECT_TRUE(WriteAll(write.get(), data));
    // Closing the write end is what lets ReadAll see end of input; without it, the read would wait
    // forever.
    write.Reset();
  });
  auto got = ReadAll(read.get());
  writer.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), data.size());
}

TEST(UniqueFd, ErrorsNameTheOperationAndThePath) {
  testsupport::TempDir dir("unique_fd");
  auto missing = OpenFile(dir / "missing", O_RDONLY);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + (dir / "missing") + ": no such file or directory");

  // Opening a directory read-only succeeds. Writes to it then fail with EBADF, and reads fail with
  // EISDIR.
  auto readOnly = OpenFile(dir.path(), O_RDONLY);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(WriteAll(readOnly->get(), "x", "the folder").error().message(),
            "write the folder: bad file descriptor");
  EXPECT_EQ(WriteAll(readOnly->get(), "x").error().message(), "write: bad file descriptor");
  EXPECT_EQ(ReadAll(readOnly->get(), "the folder").error().message(), "read the folder: is a directory");
  EXPECT_EQ(::fcntl(readOnly->get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

}  // namespace
}  // namespace util
