#pragma once

// Runs a child program and collects what it writes.
//
//   util::CommandOptions options{.program = "bash", .args = {"script.sh"}};
//   options.deadline = std::chrono::steady_clock::now() + limit;
//   util::CommandResult result = util::RunCommand(options);
//
// The child gets the plugin's environment and working directory, /dev/null as
// standard input, no descriptor of the plugin's beyond 0, 1 and 2, and the
// signal dispositions and mask that the plugin itself was started with (see
// SaveInheritedSignals). Its standard output and standard error arrive on two
// pipes that are read in one poll loop, so neither stream can block the other.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/exception/error.h"

namespace util {

// Records the start dispositions of the signals in `changed` (every signal
// whose disposition the plugin changes; it ignores SIGPIPE) and the signal
// mask this process started with, so that children get them back. Every
// other signal reaches children as the plugin got it. Call it first thing in
// main, before any thread starts and before any signal is touched. Without it
// children get SIGPIPE at its default and the calling thread's current mask.
void SaveInheritedSignals(std::initializer_list<int> changed);

struct CommandOptions {
  // Searched through PATH like a shell does; a name containing "/" is used as
  // a path as it is.
  std::string program{};
  // The arguments after the program name.
  std::vector<std::string> args{};
  // false: the child's standard output goes to /dev/null.
  bool captureStdout = true;
  // With a deadline the child starts in a process group of its own, and at
  // the deadline the whole group is killed with SIGKILL; a deadline already
  // passed at the call means the child is not started. Without one the run
  // has no limit and the child stays in the plugin's process group.
  std::optional<std::chrono::steady_clock::time_point> deadline{};
  // What is kept of each stream. Beyond it the first and the last half of the
  // cap are kept, with one marker line between them that counts the bytes
  // left out ("\n[... 123 bytes left out ...]\n"). The pipe is read to its
  // end either way, so the child never blocks on a full pipe.
  std::size_t maxCaptureBytes = std::size_t{64} << 20;
};

struct CommandResult {
  std::string standardOutput;
  std::string standardError;
  // None when the child exited with code 0. Otherwise "exit status N",
  // "signal: NAME" (names as in "signal: killed", "signal: terminated"), or a
  // start failure: `exec: "name": executable file not found in $PATH`,
  // `fork/exec /path: permission denied`, "deadline passed before the command
  // started", ...
  std::optional<exception::Error> error;
  // The deadline had passed when the run returned: the child was killed at it,
  // finished too late, or was never started (then both outputs are empty).
  bool deadlineExceeded = false;
};

// Starts the child, collects both streams until they close, and reaps it.
// With a deadline, the wait ends once the deadline has passed and the child
// is reaped, even if a process that left the group still holds a stream open;
// the output read until then is kept. Never leaves a zombie behind. Safe to
// call from several threads at once.
CommandResult RunCommand(const CommandOptions& options);

// The path that RunCommand would start for `program`: a name with "/" when it
// names an executable file, otherwise the first executable file of that name
// in the PATH directories (an empty entry is the working directory; without
// PATH, the system's default search path).
exception::Result<std::string> LookPath(std::string_view program);

// Waits for child `pid` to end and returns its wait status; retries on EINTR.
exception::Result<int> Reap(pid_t pid);

// The run error for a wait status: none for exit code 0, "exit status N",
// "signal: NAME".
std::optional<exception::Error> WaitStatusError(int status);

}  // namespace util
