#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/pluginUtils/standard_io.h"
#include "common/runtime/util/inherited_signals.h"
#include "common/runtime/util/process_facts.h"
#include "src/startup.h"

int main(int argc, char** argv) {
  pluginUtils::HoldClosedStandardStreams();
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
