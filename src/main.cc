#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/pluginUtils/standard_io.h"
#include "common/runtime/util/inherited_signals.h"
#include "common/runtime/util/process_facts.h"
#include "common/runtime/util/termination.h"
#include "src/startup.h"

int main(int argc, char** argv) {
  pluginUtils::HoldClosedStandardStreams();
  // Children get back the signal state this process started with.
  util::SaveInheritedSignals();
  // A closed standard output must surface as a write error, not kill the plugin.
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args(argv, argv + argc);
  int status = plugin::Start(args);
  // A termination signal caught while a script ran: the script is gone and
  // the answer written; end the way the sender expects.
  util::EndByCaughtTermination();
  // The reader task may still be blocked on standard input: end the process
  // here, without running destructors under a live thread. Every write so far
  // went straight to its descriptor, so nothing is left to flush.
  ::_exit(status);
}
