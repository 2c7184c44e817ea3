/*
 * Implements the descriptor reader and writer. FdReader::Read may first wait with ppoll until data
 * arrives or its deadline passes, then reads once, retrying interruptions. FdWriter hands writes
 * to WriteAll and closes its descriptor at most once.
 */
#include "common/runtime/util/io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <utility>

#include "common/runtime/util/path_error.h"
#include "common/runtime/util/unique_fd.h"

namespace util {

exception::Status FdReader::waitForData() {
  using Clock = std::chrono::steady_clock;
  // Long waits are taken in steps that any kernel accepts.
  constexpr auto kLongestStep = std::chrono::hours(24);
  for (;;) {
    // Clamped at zero, so a passed deadline still polls with a zero timeout and reports data that
    // is already there.
    auto left = std::max(*deadline_ - Clock::now(), Clock::duration::zero());
    auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(std::min<Clock::duration>(left, kLongestStep));
    timespec ts{static_cast<time_t>(step.count() / 1000000000), static_cast<long>(step.count() % 1000000000)};
    pollfd fd{fd_, POLLIN, 0};
    int ready = ::ppoll(&fd, 1, &ts, nullptr);
    if (ready > 0) return {};  // data, end of stream or an error for read to report
    if (ready < 0 && errno != EINTR) return exception::Fail("poll: " + ErrnoText(errno));
    // A timeout ends the wait only when this step covered all the time left. With a deadline 30
    // hours away, the first 24-hour step expires and the loop polls again with about 6 hours left.
    if (ready == 0 && left <= kLongestStep) {
      timedOut_ = true;
      return exception::Fail("read: time limit reached");
    }
  }
}

exception::Result<std::size_t> FdReader::Read(std::span<char> buf) {
  if (deadline_) {
    if (auto st = waitForData(); !st) return std::unexpected(std::move(st.error()));
  }
  for (;;) {
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return exception::Fail("read: " + ErrnoText(errno));
  }
}

exception::Status FdWriter::Write(std::string_view data) {
  if (fd_ < 0) return exception::Fail("write: file already closed");
  return WriteAll(fd_, data);
}

exception::Status FdWriter::Close() {
  if (fd_ < 0) return {};
  // fd_ is set to -1 before closing, so a later Close or Write sees the closed state even when
  // this close fails.
  return UniqueFd(std::exchange(fd_, -1)).Close("");
}

}  // namespace util
