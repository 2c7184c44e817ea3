#include "common/runtime/util/io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

namespace util {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
};

TEST(FdReaderDeadline, NothingArrivesInTime) {
  Pipe p;
  FdReader in(p.fds[0]);
  in.SetDeadline(Clock::now() + milliseconds(50));
  std::array<char, 16> buf;
  auto n = in.Read(buf);
  ASSERT_FALSE(n);
  EXPECT_TRUE(in.TimedOut());
}

// Data that is already there is read even when the deadline has passed, and
// data that comes before the deadline ends the wait.
TEST(FdReaderDeadline, DataBeforeOrAtTheDeadlineIsRead) {
  for (bool late : {false, true}) {
    SCOPED_TRACE(late ? "deadline already passed" : "data comes during the wait");
    Pipe p;
    FdReader in(p.fds[0]);
    in.SetDeadline(late ? Clock::now() - milliseconds(1) : Clock::now() + std::chrono::seconds(30));
    std::thread writer;
    if (late) {
      ASSERT_EQ(::write(p.fds[1], "abc", 3), 3);
    } else {
      writer = std::thread([&] {
        std::this_thread::sleep_for(milliseconds(20));
        (void)::write(p.fds[1], "abc", 3);
      });
    }
    std::array<char, 16> buf;
    auto n = in.Read(buf);
    if (writer.joinable()) writer.join();
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string_view(buf.data(), *n), "abc");
    EXPECT_FALSE(in.TimedOut());
  }
}

// A deadline at the clock's end must wait, not fail at once; lifting the
// deadline reads the end of the stream as usual.
TEST(FdReaderDeadline, FarDeadlineWaitsAndNoneReadsToTheEnd) {
  Pipe p;
  FdReader in(p.fds[0]);
  in.SetDeadline(Clock::time_point::max());
  std::thread writer([&] {
    std::this_thread::sleep_for(milliseconds(20));
    (void)::write(p.fds[1], "x", 1);
    ::close(p.fds[1]);
    p.fds[1] = -1;
  });
  std::array<char, 16> buf;
  auto n = in.Read(buf);
  writer.join();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1u);
  in.SetDeadline(std::nullopt);
  n = in.Read(buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  EXPECT_FALSE(in.TimedOut());
}

}  // namespace
}  // namespace util
