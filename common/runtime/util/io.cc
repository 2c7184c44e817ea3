#include "common/runtime/util/io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <string>

namespace util {

std::string ErrnoText(int err) {
  char buf[256];
  std::string text(strerror_r(err, buf, sizeof buf));
  // Error texts read as one sentence after a colon: "open x: no such file or directory".
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

exception::Status FdReader::waitForData() {
  using Clock = std::chrono::steady_clock;
  // Long waits are taken in steps that any kernel accepts.
  constexpr auto kLongestStep = std::chrono::hours(24);
  for (;;) {
    auto left = std::max(*deadline_ - Clock::now(), Clock::duration::zero());
    auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(std::min<Clock::duration>(left, kLongestStep));
    timespec ts{static_cast<time_t>(step.count() / 1000000000), static_cast<long>(step.count() % 1000000000)};
    pollfd fd{fd_, POLLIN, 0};
    int ready = ::ppoll(&fd, 1, &ts, nullptr);
    if (ready > 0) return {};  // data, end of stream or an error for read to report
    if (ready < 0 && errno != EINTR) return exception::Fail("poll: " + ErrnoText(errno));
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
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return exception::Fail("write: " + ErrnoText(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

exception::Status FdWriter::Close() {
  if (fd_ < 0) return {};
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return exception::Fail("close: " + ErrnoText(errno));
  return {};
}

}  // namespace util
