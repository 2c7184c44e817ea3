#pragma once

// An exclusive lock on a folder that proves a live process owns it.

#include <string>

#include "common/exception/error.h"
#include "common/runtime/util/unique_fd.h"

namespace util {

// An exclusive flock on the folder itself, held while the object lives. The
// kernel drops it however the process ends (SIGKILL included), so a folder
// whose lock can be taken has no living owner. Locks conflict between open
// descriptions, so two locks on one folder conflict even within one process.
class FolderLock {
 public:
  // Takes the lock without waiting. Fails with "flock PATH: reason" when it is
  // held elsewhere, "open PATH: reason" when `path` is no folder (a symbolic
  // link is not followed), and "lock PATH: no such file or directory" when
  // the folder was removed before the lock came through.
  static exception::Result<FolderLock> TryLock(const std::string& path);

  FolderLock(FolderLock&&) = default;
  FolderLock& operator=(FolderLock&&) = default;

 private:
  explicit FolderLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace util
