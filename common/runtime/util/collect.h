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

enum class CollectEnd {
  StreamsClosed,
  DeadlinePassed,
  Woken,  // one of the `wake` descriptors became readable
};

// Reads up to two streams until all close, the deadline passes or one of the
// `wake` descriptors (-1 entries are skipped) becomes readable, using `chunk`
// as the read buffer. The `wake` descriptors are only watched, never read.
CollectEnd Collect(std::span<OutputStream*> streams,
                   const std::optional<std::chrono::steady_clock::time_point>& deadline, std::span<char> chunk,
                   std::span<const int> wake = {});

}  // namespace util
