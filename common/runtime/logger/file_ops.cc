/*
 * Wraps flock, a non-replacing rename with a check-then-rename fallback, and an identity test by
 * device and inode.
 */
#include "common/runtime/logger/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace logger {

FileLock::FileLock(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation) == 0) {
      fd_ = fd;
      return;
    }
    // Only EINTR retries; any other failure leaves fd_ at -1, so the holder goes on unlocked and
    // Unlock does nothing.
    if (errno != EINTR) return;
  }
}

void FileLock::Unlock() {
  if (fd_ >= 0) ::flock(std::exchange(fd_, -1), LOCK_UN);
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Other errors, EEXIST included, are returned as they are.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // The file system lacks the flag: check first, accepting the small window.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace logger
