#include "common/runtime/util/inherited_signals.h"

#include <pthread.h>

#include <mutex>
#include <optional>

namespace util {

namespace {

std::mutex gSignalsLock;
std::optional<ChildSignals> gSignals;

// The C library keeps the first real-time signals for its threads and has its
// spawn leave them ignored in the child (ignored survives exec) unless they
// are in the set of signals to reset. sigaddset refuses them, so their bits
// are set by hand. A freshly started program gets them at the default.
void AddLibraryReservedSignals(sigset_t& set) {
#if defined(__GLIBC__) && defined(__SIGRTMIN)
  constexpr int kBitsPerWord = 8 * sizeof(set.__val[0]);
  for (int sig = __SIGRTMIN; sig < SIGRTMIN; ++sig) {
    if (sigaddset(&set, sig) == 0) continue;
    set.__val[(sig - 1) / kBitsPerWord] |= 1UL << ((sig - 1) % kBitsPerWord);
  }
#else
  (void)set;
#endif
}

}  // namespace

void SaveInheritedSignals(std::initializer_list<int> changed) {
  ChildSignals saved;
  sigemptyset(&saved.defaults);
  // At exec every handler falls back to the default and an ignored signal
  // stays ignored, so a child sees the start state of every signal the plugin
  // leaves alone; only the ones it changes need a look.
  for (int sig : changed) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) continue;
    bool ignored = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
    if (!ignored) sigaddset(&saved.defaults, sig);
  }
  AddLibraryReservedSignals(saved.defaults);
  pthread_sigmask(SIG_BLOCK, nullptr, &saved.mask);
  std::lock_guard lock(gSignalsLock);
  gSignals = saved;
}

ChildSignals SignalsForChild() {
  {
    std::lock_guard lock(gSignalsLock);
    if (gSignals) return *gSignals;
  }
  ChildSignals now;
  sigemptyset(&now.defaults);
  sigaddset(&now.defaults, SIGPIPE);
  AddLibraryReservedSignals(now.defaults);
  pthread_sigmask(SIG_BLOCK, nullptr, &now.mask);
  return now;
}

}  // namespace util
