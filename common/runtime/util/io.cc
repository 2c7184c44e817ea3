#include "common/runtime/util/io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace util {

std::string ErrnoText(int err) {
  char buf[256];
  std::string text(strerror_r(err, buf, sizeof buf));
  // Error texts read as one sentence after a colon: "open x: no such file or directory".
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

exception::Result<std::size_t> FdReader::Read(std::span<char> buf) {
  for (;;) {
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return exception::Fail("read: " + ErrnoText(errno));
  }
}

exception::Status FdWriter::Write(std::string_view data) {
  if (fd_ < 0) return exception::Fail("write: file already closed");
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return exception::Fail("write: " + ErrnoText(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

exception::Status FdWriter::Close() {
  if (fd_ < 0) return {};
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return exception::Fail("close: " + ErrnoText(errno));
  return {};
}

}  // namespace util
