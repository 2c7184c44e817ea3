#pragma once

// The file operations only the rotating log writer and its clean-up need:
// the lock that orders processes sharing one log, and renames that never
// replace another process's backup.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace logger {

// A whole-file advisory lock (flock) held until Unlock or destruction. Where
// the file system offers no locks, the holder goes on unlocked: losing the
// guard between processes is better than losing the log line.
class FileLock {
 public:
  // `operation` is LOCK_SH or LOCK_EX; waits for the lock.
  FileLock(int fd, int operation);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Unlock(); }
  void Unlock();

 private:
  int fd_ = -1;
};

// Renames without replacing an existing `to` (EEXIST then).
int RenameNoReplace(const std::string& from, const std::string& to);

bool SameFile(const struct stat& a, const struct stat& b);

}  // namespace logger
