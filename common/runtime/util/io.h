#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/exception/error.h"
#include "common/runtime/util/path_error.h"

namespace util {

// A byte source. Read returns the number of bytes placed in `buf`; 0 means the
// end of the stream. Errors are values.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual exception::Result<std::size_t> Read(std::span<char> buf) = 0;
};

// A byte sink. Write writes all of `data` or returns an error.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual exception::Status Write(std::string_view data) = 0;
};

// A sink that can be closed; closing twice is harmless.
class WriteCloser : public Writer {
 public:
  virtual exception::Status Close() = 0;
};

// Reads from a file descriptor it does not own; retries on EINTR.
class FdReader final : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  exception::Result<std::size_t> Read(std::span<char> buf) override;

  // From now on a Read waits for data only until `deadline` (none: for ever).
  // Data already there is read also when the deadline has passed; a Read that
  // would have to wait past it fails, and TimedOut() tells that apart from
  // other failures.
  void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { deadline_ = deadline; }
  bool TimedOut() const { return timedOut_; }

 private:
  exception::Status waitForData();

  int fd_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  bool timedOut_ = false;
};

// Writes to a file descriptor; Close closes it. Short writes and EINTR are
// retried, so one Write is one complete write of the data or an error.
class FdWriter final : public WriteCloser {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  exception::Status Write(std::string_view data) override;
  exception::Status Close() override;

 private:
  int fd_;
};

// Drops every byte.
class DiscardWriter final : public WriteCloser {
 public:
  exception::Status Write(std::string_view) override { return {}; }
  exception::Status Close() override { return {}; }
};

// Appends every write to a string it does not own.
class StringWriter final : public Writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  exception::Status Write(std::string_view data) override {
    out_.append(data);
    return {};
  }

 private:
  std::string& out_;
};

// Forwards writes; Close does nothing. Keeps a borrowed stream open.
class NopCloser final : public WriteCloser {
 public:
  explicit NopCloser(Writer& inner) : inner_(inner) {}
  exception::Status Write(std::string_view data) override { return inner_.Write(data); }
  exception::Status Close() override { return {}; }
  Writer& inner() const { return inner_; }

 private:
  Writer& inner_;
};

}  // namespace util
