#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/pluginUtils/standard_io.h"
#include "common/runtime/logger/log_cleanup.h"
#include "common/runtime/util/inherited_signals.h"
#include "common/runtime/util/process_facts.h"
#include "common/runtime/util/termination.h"
#include "src/startup.h"

namespace {

// Long enough for a compression of a rotated log of the usual sizes; short
// enough that a stuck disk never keeps the plugin alive for long.
constexpr auto kLogWorkGrace = std::chrono::seconds(10);

}  // namespace

int main(int argc, char** argv) {
  pluginUtils::HoldClosedStandardStreams();
  // Children get back the signal state this process started with.
  util::SaveInheritedSignals({SIGPIPE});
  // A closed standard output must surface as a write error, not kill the plugin.
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args(argv, argv + argc);
  int status = plugin::Start(args);
  // The agent reads the response until standard output ends: end it first,
  // so that the wait below never delays the answer. A rotated log being
  // compressed would otherwise be cut off, leaving a plain backup and a
  // temporary file behind.
  (void)pluginUtils::StandardIOWriterImpl::GetWriter().Close();
  logger::CleanUpWorker::WaitForAll(kLogWorkGrace);
  // A termination signal caught while a script ran: the script is gone and
  // the answer written; end the way the sender expects.
  util::EndByCaughtTermination();
  // Ends here, without running destructors: every write so far went straight
  // to its descriptor, so nothing is left to flush.
  ::_exit(status);
}
