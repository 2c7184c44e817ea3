#pragma once

// A started child process until it is reaped.

#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <optional>

#include "common/exception/error.h"
#include "common/runtime/util/unique_fd.h"

namespace util {

// Waits for child `pid` to end and returns its wait status; retries on EINTR.
// Fails with "wait: reason".
exception::Result<int> Reap(pid_t pid);

// A steady-clock span as the poll and sleep calls take it; a negative span
// is zero.
timespec ToTimespec(std::chrono::steady_clock::duration d);

// Owns a started child until it is reaped; on any early way out the child is
// killed and reaped so that no zombie is left.
class Child {
 public:
  // `ownGroup`: the child leads a process group of its own, and Kill takes
  // the whole group.
  Child(pid_t pid, bool ownGroup) : pid_(pid), ownGroup_(ownGroup) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }

  // SIGKILL to the child (and its group). While the child is unreaped its
  // pid, and so its group id, cannot be reused: the kill reaches only what we
  // started.
  void Kill();
  // `sig` to the child (and its group); the same guarantee as Kill.
  void Signal(int sig);
  // Readable once the child has ended (a pidfd), or -1 on kernels without
  // pidfd; the child stays unreaped either way.
  int ExitFd();
  // True once the child has ended; it stays unreaped, so its pid and group
  // id still name only what we started.
  bool HasExited();
  // Waits for the child to end, at most until `deadline`, without reaping it.
  // Returns whether it ended.
  bool WaitExitUntil(std::chrono::steady_clock::time_point deadline);
  // Waits for the child to end and returns its wait status.
  exception::Result<int> Wait();
  // Waits for the child to end, at most until `deadline`. Returns the wait
  // status, or nothing when the deadline came first.
  std::optional<exception::Result<int>> WaitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  // Sleeps until the child ends or `left` has passed, whichever is first
  // (within a few milliseconds without pidfd).
  void pauseFor(std::chrono::steady_clock::duration left);

  pid_t pid_;
  bool ownGroup_;
  bool reaped_ = false;
  std::optional<UniqueFd> exitFd_;
};

}  // namespace util
