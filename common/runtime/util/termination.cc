#include "common/runtime/util/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace util {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

std::atomic<int> gCaught{0};
// The self-pipe: made once and kept, so a handler never sees a closed end.
std::atomic<int> gWakeWrite{-1};
int gWakeRead = -1;

std::mutex gLock;
int gWatchers = 0;
std::array<bool, kSignals.size()> gInstalled{};
std::array<struct sigaction, kSignals.size()> gPrevious{};

static_assert(std::atomic<int>::is_always_lock_free, "the handler relies on lock-free atomics");

void onTermination(int sig) {
  int expected = 0;
  gCaught.compare_exchange_strong(expected, sig);
  int saved = errno;
  char byte = 1;
  // A full pipe already wakes the watcher.
  (void)!::write(gWakeWrite.load(), &byte, 1);
  errno = saved;
}

bool openWakePipe() {
  if (gWakeRead >= 0) return true;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  gWakeRead = fds[0];
  gWakeWrite.store(fds[1]);
  return true;
}

void drainWakePipe() {
  char buf[64];
  while (::read(gWakeRead, buf, sizeof buf) > 0) {
  }
}

void install() {
  drainWakePipe();
  gCaught.store(0);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    gInstalled[i] = false;
    if (::sigaction(kSignals[i], nullptr, &gPrevious[i]) != 0) continue;
    if (!(gPrevious[i].sa_flags & SA_SIGINFO) && gPrevious[i].sa_handler == SIG_IGN) continue;
    struct sigaction caught {};
    caught.sa_handler = onTermination;
    sigfillset(&caught.sa_mask);
    // Other threads' blocking calls go on as if nothing happened; the run's
    // own wait is a poll, which returns either way.
    caught.sa_flags = SA_RESTART;
    gInstalled[i] = ::sigaction(kSignals[i], &caught, nullptr) == 0;
  }
}

void restore() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (gInstalled[i]) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gInstalled[i] = false;
  }
}

}  // namespace

TerminationWatch::TerminationWatch() {
  std::lock_guard lock(gLock);
  if (gWatchers++ == 0 && openWakePipe()) install();
}

TerminationWatch::~TerminationWatch() {
  std::lock_guard lock(gLock);
  if (--gWatchers == 0) restore();
}

int TerminationWatch::Fd() const {
  std::lock_guard lock(gLock);
  return gWakeRead;
}

int CaughtTermination() { return gCaught.load(); }

void EndByCaughtTermination() {
  int sig = gCaught.load();
  if (sig == 0) return;
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  // Only reached should the signal not end the process after all.
  ::_exit(128 + sig);
}

std::string SignalName(int sig) {
  if (const char* abbrev = ::sigabbrev_np(sig)) return std::string("SIG") + abbrev;
  return "signal " + std::to_string(sig);
}

}  // namespace util
