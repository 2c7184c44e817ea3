/*
 * Turns the shared buffered request input into body readers. LengthReader hands out at most the
 * declared byte count. ChunkedReader is a state machine that reads a size line, that many data
 * bytes and the CR LF after them; after a zero size it reads the trailer lines and discards them.
 * Both record their first error and return it on every later read, and neither reads past the
 * body's end.
 */
#include "common/plugin/protocol/http/body_reader.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/runtime/util/quote.h"

namespace http {

namespace {

// Byte budget for one chunk size line, its line end and extensions included.
constexpr std::size_t kMaxChunkLine = 4096;
// Byte budget for the whole trailer section, its blank line included.
constexpr std::size_t kMaxTrailerBytes = 1 << 20;

class LengthReader final : public util::Reader {
 public:
  LengthReader(std::shared_ptr<BufferedReader> in, std::uint64_t length) : in_(std::move(in)), left_(length) {}

  exception::Result<std::size_t> Read(std::span<char> buf) override {
    if (failure_) return std::unexpected(*failure_);
    // Once the length is used up, reads return 0 without touching the input.
    if (left_ == 0 || buf.empty()) return 0;
    // The read is capped at the bytes left: with 10 left and a 4096-byte buffer, at most 10 are
    // read.
    auto n = in_->Read(buf.first(static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), left_))));
    // End of input before the length is reached becomes an error.
    if (n && *n == 0) n = exception::Fail("unexpected EOF");
    if (!n) {
      failure_ = n.error();
      return n;
    }
    left_ -= *n;
    return n;
  }

 private:
  std::shared_ptr<BufferedReader> in_;
  std::uint64_t left_;
  std::optional<exception::Error> failure_;
};

// Parses "1*HEXDIG [BWS] [";" extensions]" after the line end is removed.
exception::Result<std::uint64_t> parseChunkSize(std::string_view line) {
  // Example: "1A ;name=x" gives 26. "" and ";x" fail because no digit was read, and "1A x" fails
  // because something other than ';' follows the blanks.
  std::uint64_t size = 0;
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    char c = line[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    // Checked before multiplying, so size * 16 + digit cannot overflow.
    if (size > (UINT64_MAX >> 5)) return exception::Fail("chunk size too large");
    size = size * 16 + static_cast<std::uint64_t>(digit);
  }
  std::size_t digits = i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (digits == 0 || (i < line.size() && line[i] != ';')) {
    return exception::Fail("invalid chunk size line " + util::Quote(line, util::kQuoteRequest));
  }
  return size;
}

class ChunkedReader final : public util::Reader {
 public:
  ChunkedReader(std::shared_ptr<BufferedReader> in, std::uint64_t maxBytes) : in_(std::move(in)), room_(maxBytes) {}

  exception::Result<std::size_t> Read(std::span<char> buf) override {
    if (failure_) return std::unexpected(*failure_);
    auto n = step(buf);
    if (!n) failure_ = n.error();
    return n;
  }

 private:
  enum class State { kSize, kData, kDataEnd, kDone };

  exception::Result<std::size_t> step(std::span<char> buf) {
    for (;;) {
      switch (state_) {
        case State::kDone:
          return 0;
        case State::kSize: {
          auto size = readSize();
          if (!size) return std::unexpected(std::move(size.error()));
          // A zero-size chunk ends the body. The trailer is read up to its blank line before
          // kDone, so no part of the body is left in the input.
          if (*size == 0) {
            if (auto done = readTrailers(); !done) return std::unexpected(std::move(done.error()));
            state_ = State::kDone;
            return 0;
          }
          // Refused before any of it is read or kept.
          if (*size > room_) return exception::Fail("request body too large");
          // room_ counts across chunks: with maxBytes 100, a 60-byte chunk leaves 40, and a
          // following 50-byte chunk is refused.
          room_ -= *size;
          left_ = *size;
          state_ = State::kData;
          // break loops back into the switch, so one Read can pass size lines and the CR LF before
          // it returns data.
          break;
        }
        case State::kData: {
          // An empty buffer returns 0 here without reading.
          if (buf.empty()) return 0;
          auto n = in_->Read(buf.first(static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), left_))));
          if (!n) return n;
          if (*n == 0) return exception::Fail("unexpected EOF");
          left_ -= *n;
          if (left_ == 0) state_ = State::kDataEnd;
          return n;
        }
        case State::kDataEnd: {
          if (auto ended = readDataEnd(); !ended) return std::unexpected(std::move(ended.error()));
          state_ = State::kSize;
          break;
        }
      }
    }
  }

  // One line without its line end; the end of the input is "unexpected EOF".
  exception::Result<std::string> readLine(std::size_t budget) {
    std::string line;
    auto end = in_->ReadLine(line, &budget);
    if (!end) return std::unexpected(std::move(end.error()));
    if (*end == BufferedReader::LineEnd::kEnd) return exception::Fail("unexpected EOF");
    if (*end == BufferedReader::LineEnd::kTooLong) return exception::Fail("malformed chunked encoding: line too long");
    // The line ends at LF and a CR before it is dropped, so size lines accept both CR LF and a
    // bare LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  // Chunk data ends with exactly CR LF; a bare LF there is no line end.
  exception::Status readDataEnd() {
    char end[2];
    std::size_t have = 0;
    // Read may return fewer than two bytes, so this loops until both have arrived.
    while (have < sizeof end) {
      auto n = in_->Read(std::span<char>(end + have, sizeof end - have));
      if (!n) return std::unexpected(std::move(n.error()));
      if (*n == 0) return exception::Fail("unexpected EOF");
      have += *n;
    }
    if (end[0] != '\r' || end[1] != '\n') {
      return exception::Fail("malformed chunked encoding: chunk data not followed by CR LF");
    }
    return {};
  }

  exception::Result<std::uint64_t> readSize() {
    auto line = readLine(kMaxChunkLine);
    if (!line) return std::unexpected(std::move(line.error()));
    return parseChunkSize(*line);
  }

  exception::Status readTrailers() {
    std::size_t budget = kMaxTrailerBytes;
    for (;;) {
      std::string line;
      auto end = in_->ReadLine(line, &budget);
      if (!end) return std::unexpected(std::move(end.error()));
      if (*end == BufferedReader::LineEnd::kEnd) return exception::Fail("unexpected EOF");
      if (*end == BufferedReader::LineEnd::kTooLong) return exception::Fail("chunked trailer section too large");
      // A blank line, with or without CR, ends the trailer; any other line needs only a colon and
      // is dropped.
      if (line.empty() || line == "\r") return {};
      if (line.find(':') == std::string::npos) {
        if (line.back() == '\r') line.pop_back();
        return exception::Fail("missing colon in trailer line " + util::Quote(line, util::kQuoteRequest));
      }
    }
  }

  std::shared_ptr<BufferedReader> in_;
  State state_ = State::kSize;
  std::uint64_t left_ = 0;
  std::uint64_t room_;  // data bytes still allowed
  std::optional<exception::Error> failure_;
};

}  // namespace

std::unique_ptr<util::Reader> NewLengthReader(std::shared_ptr<BufferedReader> in, std::uint64_t length) {
  return std::make_unique<LengthReader>(std::move(in), length);
}

std::unique_ptr<util::Reader> NewChunkedReader(std::shared_ptr<BufferedReader> in, std::uint64_t maxBytes) {
  return std::make_unique<ChunkedReader>(std::move(in), maxBytes);
}

}  // namespace http
