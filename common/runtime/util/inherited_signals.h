#pragma once

// The signal state this process started with, kept for its children.

#include <signal.h>

namespace util {

// Records the signal dispositions and the signal mask this process started
// with, so that children get them back even after the plugin changes its own
// (it ignores SIGPIPE). Call it first thing in main, before any thread starts
// and before any signal is touched. Without it children get SIGPIPE at its
// default and the calling thread's current mask. A signal ignored at start
// reaches children ignored only while the plugin still ignores it.
void SaveInheritedSignals();

struct ChildSignals {
  sigset_t defaults;  // signals to set to their default disposition in the child
  sigset_t mask;
};

// What a child should start with: the saved state, or when nothing was saved
// SIGPIPE at its default and the calling thread's current mask. Thread-safe.
ChildSignals SignalsForChild();

}  // namespace util
