#pragma once

// Catching the termination signals (SIGTERM, SIGINT, SIGHUP) while a child
// runs, so that the plugin can end the child's process group, remove what the
// run left and answer before it ends by the same signal.

#include <string>

namespace util {

// While one is alive, SIGTERM, SIGINT and SIGHUP are caught, except those
// ignored at the time (a plugin started under nohup keeps ignoring them). The
// handler only records the first signal and makes Fd() readable. Watches nest
// and may live in several threads at once; the outermost one clears what was
// recorded before it, and when the last one ends the signals get their earlier
// disposition back (their default effect outside a run). The recorded signal
// stays for EndByCaughtTermination.
class TerminationWatch {
 public:
  TerminationWatch();
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

  // Readable once a signal was caught (to be watched by poll, never read);
  // -1 when no pipe could be made, and then nothing is caught.
  int Fd() const;
};

// The signal the watches caught, 0 when none.
int CaughtTermination();

// When a watch caught a signal: restores that signal's default disposition,
// unblocks it and raises it, so the process ends by it as if it had never
// been caught. Returns only when none was caught.
void EndByCaughtTermination();

// Holds SIGTERM, SIGINT and SIGHUP off for a short step that must not be cut
// in the middle (a temporary file that would be left behind). Declare it
// before what the step cleans up; when it ends, a signal that came meanwhile
// takes its default effect (through EndByCaughtTermination).
class DeferTermination {
 public:
  DeferTermination() = default;
  ~DeferTermination() { EndByCaughtTermination(); }
  DeferTermination(const DeferTermination&) = delete;
  DeferTermination& operator=(const DeferTermination&) = delete;

 private:
  TerminationWatch watch_;
};

// "SIGTERM", "SIGINT", ...; "signal N" for a number without a name.
std::string SignalName(int sig);

}  // namespace util
