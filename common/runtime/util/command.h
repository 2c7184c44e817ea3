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

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/exception/error.h"
#include "common/runtime/util/child.h"
#include "common/runtime/util/inherited_signals.h"
#include "common/runtime/util/look_path.h"
#include "common/runtime/util/wait_status.h"

namespace util {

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

}  // namespace util
