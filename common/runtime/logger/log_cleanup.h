#pragma once

// Pruning and compression of rotated log files, run on a background thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime/logger/backup_name.h"

namespace logger {

struct CleanUpPolicy {
  std::string activePath;  // the active log file; its backups lie beside it
  int maxBackups = 0;      // backups kept (a backup and its .gz count once); 0: no limit
  int maxAgeDays = 0;      // backups older than this are removed; 0: no limit
  bool compress = true;    // gzip the backups that are kept
};

// A rotated file found beside the active file.
struct Backup {
  std::string name;  // entry name in the directory
  Clock::time_point time;
  bool compressed = false;  // name ends in ".gz" after the extension
};

// Reads a directory entry name as a backup of `file`: stem + "-" + time stamp
// + extension, optionally followed by ".gz". nullopt for every other name.
std::optional<Backup> ParseBackupName(std::string_view entry, const LogFileName& file);

struct CleanUpPlan {
  std::vector<std::string> remove;    // entry names
  std::vector<std::string> compress;  // entry names, each to become name + ".gz"
};

// Decides which backups go (over the count, then over the age) and which of
// the rest get compressed.
CleanUpPlan PlanCleanUp(std::vector<Backup> backups, const CleanUpPolicy& policy, Clock::time_point now);

// One pass over the directory of the active file: lists the backups, removes
// and compresses as planned. A temporary .gz left by a pass cut short is
// removed, and its backup, still there, is compressed again. Reports nothing:
// a file it could not handle is handled by a later pass. Passes of several
// processes take turns on a lock of the directory, so each file is
// compressed once.
void RunCleanUpPass(const CleanUpPolicy& policy, Clock::time_point now);

// Whether a pass would find work now: a leftover temporary .gz, or a backup
// to remove or compress. Only lists the directory.
bool CleanUpDue(const CleanUpPolicy& policy, Clock::time_point now);

// Runs passes one at a time on a background thread started by the first
// Post. The thread is detached: the end of the process does not wait for it
// unless WaitForAll is called, and a pass cut short there is redone later.
class CleanUpWorker {
 public:
  CleanUpWorker(CleanUpPolicy policy, std::function<Clock::time_point()> clock);
  // Lets the thread finish a pending pass and end; does not wait for it.
  ~CleanUpWorker();
  CleanUpWorker(const CleanUpWorker&) = delete;
  CleanUpWorker& operator=(const CleanUpWorker&) = delete;

  // Asks for a pass. While one is pending, further requests are dropped.
  void Post();
  // Posts a pass only when CleanUpDue says there is work, so that a log
  // without backups to handle never starts the thread.
  void PostIfDue();
  // Blocks until no pass is pending or running.
  void WaitIdle();

  // Blocks until no worker of the process has a pass pending or running, or
  // until `limit` has passed; true when all finished. For the end of a
  // short-lived process, which would otherwise cut a compression short.
  static bool WaitForAll(std::chrono::steady_clock::duration limit);

  // The state shared with the thread; named here only so that the process
  // can keep track of the started ones.
  struct Queue;

 private:
  std::shared_ptr<Queue> queue_;
};

}  // namespace logger
