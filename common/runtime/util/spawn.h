#pragma once

// Starts a child program: fork and exec without copying the plugin, with a
// parent-death signal so that the child never outlives a killed plugin.

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/exception/error.h"

namespace util {

struct SpawnRequest {
  // The file to execute, as LookPath found it.
  std::string path{};
  // The child's argv[0] and the arguments after it.
  std::string program{};
  std::vector<std::string> args{};
  // Descriptors that become the child's standard output and error; -1 for
  // standard output means /dev/null. Standard input is always /dev/null.
  int stdoutFd = -1;
  int stderrFd = -1;
  // The child leads a process group of its own.
  bool ownGroup = false;
};

// Starts the child with the plugin's environment and working directory, no
// descriptor of the plugin's beyond 0, 1 and 2, and the signal state of
// SignalsForChild. The child gets SIGKILL when the calling thread ends, so
// call it from the thread that waits for the child. Returns its pid, or
// "fork/exec PATH: reason".
exception::Result<pid_t> Spawn(const SpawnRequest& request);

}  // namespace util
