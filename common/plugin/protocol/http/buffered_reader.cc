/*
 * Buffers a util::Reader. Read copies out buffered bytes and refills when the buffer is empty;
 * ReadLine collects bytes up to a line feed within a byte budget. begin_ and end_ mark the unread
 * part of buffer_. A source error or end of input is recorded and reported again on later reads.
 */
#include "common/plugin/protocol/http/buffered_reader.h"

#include <algorithm>
#include <cstring>

namespace http {

// The buffer holds at least 16 bytes, whatever size is asked for.
BufferedReader::BufferedReader(util::Reader& source, std::size_t size)
    : source_(source), buffer_(std::max<std::size_t>(size, 16), '\0') {}

exception::Result<std::size_t> BufferedReader::fill() {
  if (failure_) return std::unexpected(*failure_);
  if (ended_) return 0;
  auto n = source_.Read(std::span<char>(buffer_.data(), buffer_.size()));
  if (!n) {
    failure_ = n.error();
    return std::unexpected(std::move(n.error()));
  }
  if (*n == 0) ended_ = true;
  begin_ = 0;
  end_ = std::min(*n, buffer_.size());
  return end_;
}

exception::Result<std::size_t> BufferedReader::Read(std::span<char> buf) {
  if (buf.empty()) return 0;
  // Taken only when nothing is buffered, so no buffered bytes are skipped.
  if (begin_ == end_ && buf.size() >= buffer_.size() && !failure_ && !ended_) {
    // Nothing buffered and a large read: straight from the source, no copy.
    auto n = source_.Read(buf);
    if (!n) {
      failure_ = n.error();
    } else if (*n == 0) {
      ended_ = true;
    }
    return n;
  }
  if (begin_ == end_) {
    auto n = fill();
    if (!n || *n == 0) return n;
  }
  std::size_t n = std::min(buf.size(), end_ - begin_);
  std::memcpy(buf.data(), buffer_.data() + begin_, n);
  begin_ += n;
  return n;
}

exception::Result<BufferedReader::LineEnd> BufferedReader::ReadLine(std::string& line, std::size_t* budget) {
  for (;;) {
    if (begin_ == end_) {
      auto n = fill();
      if (!n) return std::unexpected(std::move(n.error()));
      if (*n == 0) return LineEnd::kEnd;
    }
    const char* start = buffer_.data() + begin_;
    std::size_t available = end_ - begin_;
    const void* lf = std::memchr(start, '\n', available);
    // take counts the line feed when one is found, or all available bytes when not. Without a line
    // feed the loop refills and keeps appending.
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1 : available;
    // Over budget: exactly the remaining budget is appended and consumed, and the rest stays
    // buffered. With budget 3 and "abcd\n", "abc" is appended and "d\n" is left.
    if (take > *budget) {
      line.append(start, *budget);
      begin_ += *budget;
      *budget = 0;
      return LineEnd::kTooLong;
    }
    *budget -= take;
    // The line feed is consumed but not appended; a CR before it stays in the line.
    line.append(start, lf ? take - 1 : take);
    begin_ += take;
    if (lf) return LineEnd::kLineFeed;
  }
}

}  // namespace http
