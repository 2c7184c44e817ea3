#include "common/runtime/util/io.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/runtime/util/path_error.h"
#include "common/runtime/util/unique_fd.h"

namespace util {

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
  return WriteAll(fd_, data);
}

exception::Status FdWriter::Close() {
  if (fd_ < 0) return {};
  return UniqueFd(std::exchange(fd_, -1)).Close("");
}

}  // namespace util
