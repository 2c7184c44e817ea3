#include "common/runtime/logger/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/runtime/util/io.h"

namespace logger {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

exception::Status UniqueFd::Close(std::string_view path) {
  if (fd_ < 0) return {};
  // Linux releases the descriptor even when close reports EINTR: never retry.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
    return exception::Fail(SystemError("close", path, errno));
  }
  return {};
}

FileLock::FileLock(int fd, int operation) {
  for (;;) {
    if (::flock(fd, operation) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EINTR) return;
  }
}

void FileLock::Unlock() {
  if (fd_ >= 0) ::flock(std::exchange(fd_, -1), LOCK_UN);
}

exception::Result<UniqueFd> OpenFile(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != EINTR) return exception::Fail(SystemError("open", path, errno));
  }
}

exception::Status MakeDirs(const std::string& dir, mode_t mode) {
  if (dir.empty()) return {};
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return exception::Fail(SystemError("mkdir", dir, ENOTDIR));
  }
  // Create each missing element from the top down.
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    std::string part = dir.substr(0, end);
    if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      return exception::Fail(SystemError("mkdir", part, errno));
    }
    if (end == std::string::npos) break;
  }
  if (::stat(dir.c_str(), &st) != 0) return exception::Fail(SystemError("mkdir", dir, errno));
  if (!S_ISDIR(st.st_mode)) return exception::Fail(SystemError("mkdir", dir, ENOTDIR));
  return {};
}

exception::Status WriteAll(int fd, std::string_view data, std::string_view path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return exception::Fail(SystemError("write", path, errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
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

exception::Error SystemError(std::string_view op, std::string_view path, int err) {
  std::string text(op);
  text.append(" ").append(path).append(": ").append(util::ErrnoText(err));
  return exception::Error(std::move(text));
}

}  // namespace logger
