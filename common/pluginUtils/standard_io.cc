/*
 * Wraps descriptors 0, 1 and 2 as process-wide singletons; closing standard output points
 * descriptor 1 at the null device instead of releasing the descriptor.
 */
#include "common/pluginUtils/standard_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "common/runtime/util/unique_fd.h"

namespace pluginUtils {

namespace {

class StandardOutput final : public util::WriteCloser {
 public:
  exception::Status Write(std::string_view data) override { return out_.Write(data); }

  exception::Status Close() override {
    // The mutex and the flag make a second Close do nothing, even when it comes from another
    // thread.
    std::lock_guard lock(mutex_);
    if (closed_) return {};
    closed_ = true;
    util::UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    // If the null device cannot be opened, this falls back to closing the writer itself.
    if (!null) return out_.Close();
    if (::dup2(null.get(), STDOUT_FILENO) < 0) return exception::Fail(util::PathError("close", "", errno));
    return {};
  }

 private:
  util::FdWriter out_{STDOUT_FILENO};
  std::mutex mutex_;
  bool closed_ = false;
};

}  // namespace

void HoldClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // open returns the lowest free descriptor, so scanning in ascending order fills exactly the
    // slot just found closed.
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDONLY);
  }
}

util::FdReader& StandardIOReaderImpl::GetReader() {
  static util::FdReader in(STDIN_FILENO);
  return in;
}

util::WriteCloser& StandardIOWriterImpl::GetWriter() {
  static StandardOutput out;
  return out;
}

util::Writer& StandardError() {
  static util::FdWriter err(STDERR_FILENO);
  return err;
}

}  // namespace pluginUtils
