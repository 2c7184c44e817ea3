// A body read from the input after its head: the first byte chooses the
// framing (even: chunked; odd: Content-Length from the next two bytes), the
// rest is the stream. Whole or in pieces, the body, the error and the bytes
// left behind must be the same. A Content-Length body is the stream's prefix;
// a chunked body written again as one chunk reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/plugin/protocol/http/body_reader.h"
#include "fuzz/check.h"
#include "fuzz/http_stream.h"

namespace {

struct Framing {
  bool chunked;
  std::uint64_t length;
};

struct Outcome {
  std::string body;  // what was read, then the error text if the body failed
  bool failed;
  std::string rest;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome readBody(std::string_view stream, Framing framing, const fuzz::Delivery& d) {
  http::testing::StringReader source(std::string(stream), d.piece);
  auto in = std::make_shared<http::BufferedReader>(source, d.buffer);
  auto reader = framing.chunked ? http::NewChunkedReader(in, UINT64_MAX) : http::NewLengthReader(in, framing.length);
  Outcome out;
  out.body = fuzz::Drain(*reader, d.bodyRead, &out.failed);
  // A failed body stays failed; a finished one stays finished.
  char byte;
  auto again = reader->Read(std::span<char>(&byte, 1));
  FUZZ_CHECK(out.failed ? !again : again && *again == 0);
  out.rest = fuzz::Rest(*in, source);
  FUZZ_CHECK(out.rest.size() <= stream.size() && stream.ends_with(out.rest));
  return out;
}

std::string chunkedAgain(const std::string& body) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", body.size());
  return (body.empty() ? std::string() : size + body + "\r\n") + "0\r\n\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  Framing framing{(data[0] & 1) == 0, std::uint64_t{data[1]} << 8 | data[2]};
  std::string_view stream = fuzz::Text(data + 3, size - 3);
  Outcome whole = readBody(stream, framing, fuzz::kWhole);
  for (const auto& pieces : fuzz::kPieces) FUZZ_CHECK(readBody(stream, framing, pieces) == whole);

  if (!framing.chunked) {
    FUZZ_CHECK(whole.failed == (stream.size() < framing.length));
    if (!whole.failed) FUZZ_CHECK(stream.substr(0, framing.length) == whole.body);
  } else if (!whole.failed) {
    Outcome again = readBody(chunkedAgain(whole.body), framing, fuzz::kWhole);
    FUZZ_CHECK(!again.failed && again.body == whole.body && again.rest.empty());
  }
  return 0;
}
