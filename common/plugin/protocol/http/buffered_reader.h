#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/runtime/util/io.h"

namespace http {

// A buffered reader over a borrowed byte source that must outlive it. It reads
// from the source only when its buffer is empty, so at most one buffer beyond
// what its callers take is ever consumed from the source. Once the source has
// ended or failed, it is not read again. Not thread-safe.
class BufferedReader final : public util::Reader {
 public:
  static constexpr std::size_t kDefaultSize = 4096;

  explicit BufferedReader(util::Reader& source, std::size_t size = kDefaultSize);

  // Buffered bytes first, then at most one read of the source.
  exception::Result<std::size_t> Read(std::span<char> buf) override;

  enum class LineEnd {
    kLineFeed,  // a LF ended the line
    kEnd,       // the source ended first
    kTooLong,   // the line would take more than the budget
  };

  // Appends the bytes up to the next LF to `line`, without the LF (a CR before
  // it is kept), and lowers `*budget` by the bytes taken (LF included). At
  // kEnd `line` holds the bytes before the end; at kTooLong the bytes that
  // fitted were taken. Fails only when the source fails.
  exception::Result<LineEnd> ReadLine(std::string& line, std::size_t* budget);

  std::size_t size() const { return buffer_.size(); }

 private:
  // Refills an empty buffer; 0 at the end of the source.
  exception::Result<std::size_t> fill();

  util::Reader& source_;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::optional<exception::Error> failure_;
};

}  // namespace http
