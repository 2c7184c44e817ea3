/*
 * Gathers a child's output from up to two non-blocking pipe read ends. Collect polls whichever
 * streams still hold an open descriptor and hands each ready one to ReadOnce. Drain is a bounded
 * last read for use once the loop has given up. A stream leaves the loop only when its fd is
 * reset, at end of file or on a failure recorded in its error field.
 */
#include "common/runtime/util/collect.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "common/runtime/util/child.h"
#include "common/runtime/util/path_error.h"

namespace util {

using Clock = std::chrono::steady_clock;

void OutputStream::ReadOnce(std::span<char> chunk) {
  ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
  if (n > 0) {
    buffer.Append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
  } else if (n == 0) {
    // End of file: the reset fd drops the stream from the next poll set.
    fd.Reset();
  } else if (errno != EINTR && errno != EAGAIN) {
    error = exception::Error("read: " + LowerErrnoText(errno));
    fd.Reset();
  }
}

void OutputStream::Drain(std::span<char> chunk, std::size_t limit) {
  std::size_t taken = 0;
  while (fd && taken < limit) {
    ssize_t n = ::read(fd.get(), chunk.data(), std::min(chunk.size(), limit - taken));
    if (n > 0) {
      buffer.Append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
      taken += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // End of file, a read error or EAGAIN (nothing buffered right now) each end the drain;
      // unlike ReadOnce, no error is recorded.
      break;
    }
  }
  fd.Reset();
}

bool Collect(std::span<OutputStream*> streams, const std::optional<Clock::time_point>& deadline,
             std::span<char> chunk) {
  for (;;) {
    std::array<pollfd, 2> fds{};
    std::array<OutputStream*, 2> polled{};
    nfds_t n = 0;
    for (OutputStream* s : streams) {
      if (!s->fd) continue;
      fds[n] = pollfd{s->fd.get(), POLLIN, 0};
      polled[n++] = s;
    }
    if (n == 0) return true;
    timespec ts{};
    timespec* timeout = nullptr;
    if (deadline) {
      auto left = *deadline - Clock::now();
      // Returns with streams possibly still open; what happens to the child is left to the caller.
      if (left <= Clock::duration::zero()) return false;
      ts = ToTimespec(left);
      timeout = &ts;
    }
    int ready = ::ppoll(fds.data(), n, timeout, nullptr);
    if (ready < 0 && errno != EINTR) {
      // Cannot wait on the pipes any more; give up on them as on a read error.
      for (nfds_t i = 0; i < n; ++i) {
        polled[i]->error = exception::Error("poll: " + LowerErrnoText(errno));
        polled[i]->fd.Reset();
      }
      return true;
    }
    // After an EINTR `ready` is negative, so nothing is read and the loop polls again. A hang-up
    // also sets revents, and the read then sees end of file and closes the stream.
    for (nfds_t i = 0; ready > 0 && i < n; ++i) {
      if (fds[i].revents != 0) polled[i]->ReadOnce(chunk);
    }
  }
}

}  // namespace util
