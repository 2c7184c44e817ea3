#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  holdClosedStandardStreams();
  // Children get back the signal state this process started with.
  util::SaveInheritedSignals({SIGPIPE});
  // A closed standard output must surface as a write error, not kill the plugin.
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args(argv, argv + argc);
  int status = plugin::Start(args);
  // Ends here, without running destructors: every write so far went straight
  // to its descriptor, so nothing is left to flush.
  ::_exit(status);
}
