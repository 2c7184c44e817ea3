/*
 * Creates the pipe described in pipe.h in fixed steps: pipe2 with close-on-exec, both ends moved
 * above the standard descriptors, then the read end made non-blocking. Finally its buffer is
 * enlarged. Each failing step returns "pipe: reason".
 */
#include "common/runtime/util/pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/runtime/util/path_error.h"

namespace util {

namespace {

// A bigger pipe lets a fast writer run longer between our reads.
constexpr int kPipeSize = 1 << 20;

// F_DUPFD_CLOEXEC takes the lowest free descriptor from 3 up. With stdin closed, pipe2 gives 0 and
// 3, so the read end moves to 4.
exception::Status LiftAboveStandard(UniqueFd& fd) {
  if (fd.get() > STDERR_FILENO) return {};
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return exception::Fail("pipe: " + LowerErrnoText(errno));
  fd.Reset(moved);
  return {};
}

}  // namespace

exception::Result<Pipe> OpenPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return exception::Fail("pipe: " + LowerErrnoText(errno));
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  if (auto s = LiftAboveStandard(pipe.read); !s) return exception::Fail(s.error());
  if (auto s = LiftAboveStandard(pipe.write); !s) return exception::Fail(s.error());
  int flags = ::fcntl(pipe.read.get(), F_GETFL);
  // errno comes from whichever of the two fcntl calls failed.
  if (flags < 0 || ::fcntl(pipe.read.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return exception::Fail("pipe: " + LowerErrnoText(errno));
  }
  (void)::fcntl(pipe.read.get(), F_SETPIPE_SZ, kPipeSize);  // a hint; the default works too
  return pipe;
}

}  // namespace util
