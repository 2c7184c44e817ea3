/*
 * Turns a wait status into a run error. A clean exit gives none, other exits and deaths by signal
 * give readable words, and any other status, such as a stopped child, shows as its raw number.
 */
#include "common/runtime/util/wait_status.h"

#include <sys/wait.h>

#include <array>
#include <string>
#include <string_view>

namespace util {

std::optional<exception::Error> WaitStatusError(int status) {
  // The words of the usual signal descriptions, in lower case.
  static constexpr std::array<std::string_view, 32> kNames = {
      "",
      "hangup",
      "interrupt",
      "quit",
      "illegal instruction",
      "trace/breakpoint trap",
      "aborted",
      "bus error",
      "floating point exception",
      "killed",
      "user defined signal 1",
      "segmentation fault",
      "user defined signal 2",
      "broken pipe",
      "alarm clock",
      "terminated",
      "stack fault",
      "child exited",
      "continued",
      "stopped (signal)",
      "stopped",
      "stopped (tty input)",
      "stopped (tty output)",
      "urgent I/O condition",
      "CPU time limit exceeded",
      "file size limit exceeded",
      "virtual timer expired",
      "profiling timer expired",
      "window changed",
      "I/O possible",
      "power failure",
      "bad system call",
  };
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    // For example, exit code 3 gives "exit status 3".
    if (code == 0) return std::nullopt;
    return exception::Error("exit status " + std::to_string(code));
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    // The table is indexed by signal number. Index 0 and any number from 32 up have no entry, so
    // signal 40 gives "signal: signal 40".
    std::string name = sig > 0 && sig < static_cast<int>(kNames.size())
                           ? std::string(kNames[static_cast<std::size_t>(sig)])
                           : "signal " + std::to_string(sig);
    return exception::Error("signal: " + name);
  }
  // The status is neither an exit nor a death by signal.
  return exception::Error("wait status " + std::to_string(status));
}

}  // namespace util
