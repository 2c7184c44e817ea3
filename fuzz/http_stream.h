#pragma once

// Reading one request (or one body) from a text cut into pieces, and showing
// all an observer sees of the result as one comparable text.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "common/plugin/protocol/http/buffered_reader.h"
#include "common/plugin/protocol/http/test_streams.h"
#include "common/runtime/util/io.h"

namespace fuzz {

// How the bytes arrive: the most the source hands out per read, the buffer of
// the reader, and the most the caller asks for per body read.
struct Delivery {
  std::size_t piece;
  std::size_t buffer;
  std::size_t bodyRead;
};

inline constexpr Delivery kWhole{std::string::npos, http::BufferedReader::kDefaultSize, 8192};
inline constexpr std::array<Delivery, 2> kPieces{{{1, 16, 1}, {7, 17, 5}}};

// Reads `reader` to its end in reads of at most `span` bytes; the text read,
// then "error: " and the error's text if a read failed (and sets `*failed`).
inline std::string Drain(util::Reader& reader, std::size_t span, bool* failed = nullptr) {
  std::string out;
  std::string buf(span, '\0');
  if (failed) *failed = false;
  for (;;) {
    auto n = reader.Read(std::span<char>(buf.data(), span));
    if (!n) {
      if (failed) *failed = true;
      return out + "\nerror: " + n.error().message();
    }
    if (*n == 0) return out;
    out.append(buf.data(), *n);
  }
}

// What is left of the input once the reader is done with it: the bytes
// still in its buffer, then what the source never handed out.
inline std::string Rest(http::BufferedReader& in, http::testing::StringReader& source) {
  return Drain(in, 4096) + source.Rest();
}

}  // namespace fuzz
