#pragma once

// The few POSIX file operations the rotating log writer and its clean-up need,
// with close-on-exec descriptors and errors as values.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "common/exception/error.h"

namespace logger {

// Owns a descriptor and closes it once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes, ignoring the result.
  void Reset();
  // Closes and reports a failure, naming `path`; closing an invalid
  // descriptor does nothing.
  exception::Status Close(std::string_view path);

 private:
  int fd_ = -1;
};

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

// Opens `path` with O_CLOEXEC added to `flags`; retries EINTR.
exception::Result<UniqueFd> OpenFile(const std::string& path, int flags, mode_t mode = 0);

// Creates `dir` and its missing parents with permission bits `mode` (less the
// umask). An existing directory is no error.
exception::Status MakeDirs(const std::string& dir, mode_t mode);

// Writes all of `data` to `fd` (the file `path`), retrying short writes and EINTR.
exception::Status WriteAll(int fd, std::string_view data, std::string_view path);

// Renames without replacing an existing `to` (EEXIST then).
int RenameNoReplace(const std::string& from, const std::string& to);

bool SameFile(const struct stat& a, const struct stat& b);

// "<op> <path>: <errno text>"
exception::Error SystemError(std::string_view op, std::string_view path, int err);

}  // namespace logger
