#pragma once

// Streams for tests: a reader over a text that hands it out in pieces of a
// chosen size, and a writer that keeps what it is given.

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "common/runtime/util/io.h"

namespace http::testing {

class StringReader final : public util::Reader {
 public:
  explicit StringReader(std::string text, std::size_t piece = std::numeric_limits<std::size_t>::max())
      : text_(std::move(text)), piece_(piece) {}

  exception::Result<std::size_t> Read(std::span<char> buf) override {
    std::size_t n = std::min({buf.size(), piece_, text_.size() - at_});
    std::memcpy(buf.data(), text_.data() + at_, n);
    at_ += n;
    return n;
  }

  // What no one has read yet.
  std::string Rest() const { return text_.substr(at_); }

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

class StringWriter final : public util::Writer {
 public:
  exception::Status Write(std::string_view data) override {
    ++writes;
    text.append(data);
    return {};
  }

  std::string text;
  int writes = 0;
};

class FailingWriter final : public util::Writer {
 public:
  exception::Status Write(std::string_view) override { return exception::Fail("write: broken pipe"); }
};

}  // namespace http::testing
