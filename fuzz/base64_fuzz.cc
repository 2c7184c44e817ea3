// Base64 both ways. Any bytes encode to text that decodes to them. A text
// that decodes re-encodes to text that decodes the same (not always to the
// same text: the unused bits of a last group are not checked). Line breaks
// are skipped wherever they stand: one in front changes no result, only the
// offset an error names.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/runtime/util/base64.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::Text(data, size);
  std::string encoded = util::EncodeBase64(input);
  FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
  auto back = util::DecodeBase64(encoded);
  FUZZ_CHECK(back && *back == input);

  auto decoded = util::DecodeBase64(input);
  auto shifted = util::DecodeBase64("\r\n" + std::string(input));
  FUZZ_CHECK(decoded.has_value() == shifted.has_value());
  if (!decoded) {
    const std::string prefix = "illegal base64 data at input byte ";
    std::string message = decoded.error().message();
    FUZZ_CHECK(message.starts_with(prefix));
    std::size_t offset = std::stoul(message.substr(prefix.size()));
    FUZZ_CHECK(offset <= size);
    FUZZ_CHECK(shifted.error().message() == prefix + std::to_string(offset + 2));
    return 0;
  }
  FUZZ_CHECK(*shifted == *decoded);
  FUZZ_CHECK(decoded->size() <= size / 4 * 3);
  auto again = util::DecodeBase64(util::EncodeBase64(*decoded));
  FUZZ_CHECK(again && *again == *decoded);
  return 0;
}
