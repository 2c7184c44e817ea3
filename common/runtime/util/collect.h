#pragma once

// Reads a child's output pipes in one poll loop, so neither stream can block
// the other.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include "common/exception/error.h"
#include "common/runtime/util/capped_buffer.h"
#include "common/runtime/util/unique_fd.h"

namespace util {

// One output stream of a child: the non-blocking read end of its pipe and
// what has been kept of it.
struct OutputStream {
  UniqueFd fd;
  CappedBuffer buffer;
  // The first read or poll failure ("read: reason"); the stream is closed then.
  std::optional<exception::Error> error{};

  explicit OutputStream(std::size_t cap) : buffer(cap) {}

  // One read into `chunk`; closes the stream at its end or on a read error.
  void ReadOnce(std::span<char> chunk);
  // Reads what is buffered now, up to `limit` bytes, then closes.
  void Drain(std::span<char> chunk, std::size_t limit);
};

// Reads up to two streams until all close or the deadline passes, using
// `chunk` as the read buffer. Returns false when the deadline passed first.
bool Collect(std::span<OutputStream*> streams, const std::optional<std::chrono::steady_clock::time_point>& deadline,
             std::span<char> chunk);

}  // namespace util
