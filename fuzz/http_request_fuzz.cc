// One request read from the input: whole, or cut into small pieces, the
// reader must see the same request, the same body, the same error, and leave
// the same bytes behind; what it leaves is always the input's own tail.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/plugin/protocol/http/request_reader.h"
#include "fuzz/check.h"
#include "fuzz/http_stream.h"

namespace {

std::string readOne(std::string_view input, const fuzz::Delivery& d, std::size_t maxHeaderBytes) {
  http::testing::StringReader source(std::string(input), d.piece);
  auto in = std::make_shared<http::BufferedReader>(source, d.buffer);
  auto request = http::ReadRequest(in, maxHeaderBytes);
  std::string out;
  if (!request) {
    out = "error: " + request.error().message();
  } else {
    out = request->Method + " " + request->RequestURI + " -> " + request->Target.String() + " path=" +
          request->Target.Path + " HTTP/" + std::to_string(request->ProtoMajor) + "." +
          std::to_string(request->ProtoMinor) + "\n";
    for (const auto& [name, values] : request->Headers.entries()) {
      out += name + ":";
      for (const auto& value : values) out += " [" + value + "]";
      out += "\n";
    }
    out += request->Body ? "body=" + fuzz::Drain(*request->Body, d.bodyRead) : "nobody";
  }
  std::string rest = fuzz::Rest(*in, source);
  FUZZ_CHECK(rest.size() <= input.size() && input.ends_with(rest));
  return out + "\nrest=" + rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::Text(data, size);
  // The small limit makes "header block too large" reachable.
  for (std::size_t limit : {http::kMaxHeaderBytes, std::size_t{64}}) {
    std::string whole = readOne(input, fuzz::kWhole, limit);
    for (const auto& pieces : fuzz::kPieces) FUZZ_CHECK(readOne(input, pieces, limit) == whole);
  }
  return 0;
}
