/*
 * Opens, closes, reads and writes through raw descriptors, retrying on EINTR and turning any other
 * failure into a PathError that names the operation and the path. OpenFile hands back an owning
 * UniqueFd, while WriteAll and ReadAll take a bare descriptor that the caller keeps owning.
 */
#include "common/runtime/util/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/runtime/util/path_error.h"

namespace util {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without the self check, the exchange would hand Reset this object's own descriptor, which it
  // would close and then keep holding.
  if (this != &other) Reset(std::exchange(other.fd_, -1));
  return *this;
}

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

exception::Status UniqueFd::Close(std::string_view path) {
  if (fd_ < 0) return {};
  // The descriptor is taken out before close runs, so the object is empty even when close fails
  // and a later Reset or destructor never closes it a second time.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
    return exception::Fail(PathError("close", path, errno));
  }
  return {};
}

exception::Result<UniqueFd> OpenFile(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != EINTR) return exception::Fail(PathError("open", path, errno));
  }
}

exception::Status WriteAll(int fd, std::string_view data, std::string_view path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return exception::Fail(PathError("write", path, errno));
    }
    // A short write leaves the rest of `data` for the next turn of the loop.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

exception::Result<std::string> ReadAll(int fd, std::string_view path) {
  std::string data;
  struct stat st;
  // Only a regular file reports a useful size, so pipes and sockets skip the reserve. A failed
  // fstat is ignored here, because the read below will report the real error.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return exception::Fail(PathError("read", path, errno));
    }
    // Zero bytes means end of input, so an empty file gives an empty string.
    if (n == 0) return data;
    data.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace util
