/*
 * Manages one child process by pid: signalling it or its process group, waiting for it with or
 * without a deadline, and reaping it in the destructor after a SIGKILL. Deadline waits check for
 * exit without collecting it, then sleep on a pidfd, which becomes readable when the child exits.
 * Where the pidfd cannot be opened, they fall back to sleeps of at most 5 ms. reaped_ records that
 * the pid was collected; once it is set, Signal and the destructor do nothing, since the pid may
 * by then name another process.
 */
#include "common/runtime/util/child.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/runtime/util/path_error.h"
#include "common/runtime/util/unique_fd.h"

namespace util {

using Clock = std::chrono::steady_clock;

// Retries on EINTR. Any other failure, or a return of a different pid, becomes a "wait:" error,
// with ECHILD used when errno was not set by a failure.
exception::Result<int> Reap(pid_t pid) {
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return status;
    if (r < 0 && errno == EINTR) continue;
    return exception::Fail("wait: " + LowerErrnoText(r < 0 ? errno : ECHILD));
  }
}

// A negative duration clamps to zero, so a deadline already passed polls without blocking.
timespec ToTimespec(Clock::duration d) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  if (ns < 0) ns = 0;
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

Child::~Child() {
  if (reaped_) return;
  Kill();
  (void)Reap(pid_);
}

void Child::Kill() { Signal(SIGKILL); }

void Child::Signal(int sig) {
  if (reaped_) return;
  // A negative pid signals every process in the group whose id is pid_; the child itself is then
  // signalled directly as well.
  if (ownGroup_) ::kill(-pid_, sig);
  ::kill(pid_, sig);
}

// The optional caches the result even when pidfd_open fails with -1, so a failed open is not
// retried on later calls.
int Child::ExitFd() {
  // Through syscall(): this C library's header declares the wrapper without
  // C linkage.
  if (!exitFd_) exitFd_.emplace(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  return exitFd_->get();
}

bool Child::HasExited() {
  if (reaped_) return true;
  siginfo_t info{};
  for (;;) {
    int r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    // WNOWAIT leaves the child waitable for Wait or WaitUntil. info.si_pid stays zero while the
    // child still runs, which yields false.
    if (r == 0) return info.si_pid == pid_;
    if (errno != EINTR) return true;  // nothing left to wait for
  }
}

bool Child::WaitExitUntil(Clock::time_point deadline) {
  for (;;) {
    if (HasExited()) return true;
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    pauseFor(left);
  }
}

exception::Result<int> Child::Wait() {
  auto status = Reap(pid_);
  reaped_ = true;  // even on error: ECHILD means there is nothing left to reap
  return status;
}

std::optional<exception::Result<int>> Child::WaitUntil(Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      return exception::Result<int>(status);
    }
    // Errors other than EINTR go to Wait, which reports them and marks the child reaped.
    if (r < 0 && errno != EINTR) return Wait();
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return std::nullopt;
    pauseFor(left);
  }
}

void Child::pauseFor(Clock::duration left) {
  if (int pidfd = ExitFd(); pidfd >= 0) {
    pollfd fd{pidfd, POLLIN, 0};
    timespec ts = ToTimespec(left);
    (void)::ppoll(&fd, 1, &ts, nullptr);
    return;
  }
  // Kernels without pidfd: look again a little later.
  timespec ts = ToTimespec(std::min<Clock::duration>(left, std::chrono::milliseconds(5)));
  ::nanosleep(&ts, nullptr);
}

}  // namespace util
