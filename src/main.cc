#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "common/runtime/logger/log_cleanup.h"
#include "common/runtime/util/command.h"
#include "common/runtime/util/process_facts.h"
#include "src/startup.h"

namespace {

// A standard stream the agent closed must not be taken over by the next file
// the plugin opens (the log file would receive the response). Hold the slot
// with the null device opened read-only, so that writes to it fail as they
// would on the closed stream and reads see the end of input.
void holdClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDONLY);
  }
}

// The agent reads the response until standard output ends: end it now, so
// that waiting for the log's background work below never delays the answer.
// The slot stays held, as above.
void endStandardOutput() {
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0) {
    ::close(STDOUT_FILENO);
    return;
  }
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
}

// Long enough for a compression of a rotated log of the usual sizes; short
// enough that a stuck disk never keeps the plugin alive for long.
constexpr auto kLogWorkGrace = std::chrono::seconds(10);

}  // namespace

int main(int argc, char** argv) {
  holdClosedStandardStreams();
  // Children get back the signal state this process started with.
  util::SaveInheritedSignals();
  // A closed standard output must surface as a write error, not kill the plugin.
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args(argv, argv + argc);
  int status = plugin::Start(args);
  endStandardOutput();
  // A rotated log being compressed would otherwise be cut off, leaving a
  // plain backup and a temporary file behind.
  logger::CleanUpWorker::WaitForAll(kLogWorkGrace);
  // The reader task may still be blocked on standard input: end the process
  // here, without running destructors under a live thread. Every write so far
  // went straight to its descriptor, so nothing is left to flush.
  ::_exit(status);
}
