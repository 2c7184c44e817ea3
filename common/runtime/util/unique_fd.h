#pragma once

// The one owner of a file descriptor, and the whole-buffer reads and writes
// over one.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "common/exception/error.h"

namespace util {

// Owns a descriptor and closes it once. Move-only.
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
  explicit operator bool() const { return valid(); }
  // Closes the held descriptor, ignoring the result, and takes `fd`.
  void Reset(int fd = -1);
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes and reports a failure as "close PATH: reason"; closing an invalid
  // descriptor does nothing. Linux releases the descriptor even when close
  // reports EINTR, so that is no failure and never retried.
  exception::Status Close(std::string_view path);

 private:
  int fd_ = -1;
};

// Opens `path` with O_CLOEXEC added to `flags`; retries EINTR. Fails with
// "open PATH: reason".
exception::Result<UniqueFd> OpenFile(const std::string& path, int flags, mode_t mode = 0);

// Writes all of `data` to `fd`, retrying short writes and EINTR. Fails with
// "write PATH: reason", or "write: reason" when `path` is empty.
exception::Status WriteAll(int fd, std::string_view data, std::string_view path = {});

// Reads `fd` to its end, retrying EINTR. Fails with "read PATH: reason", or
// "read: reason" when `path` is empty.
exception::Result<std::string> ReadAll(int fd, std::string_view path = {});

}  // namespace util
