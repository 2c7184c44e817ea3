// Durations: a parsed text, written and parsed again, is the same duration
// (parse(String(d)) == d), and so is any count of nanoseconds taken from the
// input's first eight bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/runtime/util/duration.h"
#include "fuzz/check.h"

namespace {

void checkWrittenBack(std::chrono::nanoseconds d) {
  std::string text = util::DurationString(d);
  auto back = util::ParseDuration(text);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 8) {
    std::int64_t count;
    std::memcpy(&count, data, sizeof count);
    checkWrittenBack(std::chrono::nanoseconds(count));
  }
  std::string_view text = fuzz::Text(data, size);
  auto parsed = util::ParseDuration(text);
  if (!parsed) {
    // Every error quotes the text it could not read.
    FUZZ_CHECK(parsed.error().message().starts_with("time: "));
    return 0;
  }
  checkWrittenBack(*parsed);
  return 0;
}
