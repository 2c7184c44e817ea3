#pragma once

// The signal state this process started with, kept for its children.

#include <signal.h>

#include <initializer_list>

namespace util {

// Records the start dispositions of the signals in `changed` (every signal
// whose disposition the plugin changes; it ignores SIGPIPE) and the signal
// mask this process started with, so that children get them back. Every
// other signal reaches children as the plugin got it. Call it first thing in
// main, before any thread starts and before any signal is touched. Without it
// children get SIGPIPE at its default and the calling thread's current mask.
void SaveInheritedSignals(std::initializer_list<int> changed);

struct ChildSignals {
  sigset_t defaults;  // signals to set to their default disposition in the child
  sigset_t mask;
};

// What a child should start with: the saved state, or when nothing was saved
// SIGPIPE at its default and the calling thread's current mask. Thread-safe.
ChildSignals SignalsForChild();

}  // namespace util
