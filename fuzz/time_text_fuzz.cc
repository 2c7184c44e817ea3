// RFC 3339 and RFC 1123 times: a time written and read again is the same
// instant in the same zone offset, for every time the parsers accept and for
// any time of years 1 to 9999 built from the input's first sixteen bytes.
//
// Both parsers take zone offsets up to 24:60 as some writers produce them;
// the writer normalises minutes past 59 ("+24:60" is written "+25:00"), which
// no parser takes back, so the round trip holds for offsets written as
// themselves: up to 24:59.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/runtime/util/time_text.h"
#include "fuzz/check.h"

namespace {

constexpr std::int64_t kLastSecond = 253402300799;  // 9999-12-31T23:59:59 local
constexpr std::int32_t kLargestOffset = (24 * 60 + 59) * 60;

bool writtenAsItself(const util::Time& t) {
  std::int32_t offset = t.offsetSeconds < 0 ? -t.offsetSeconds : t.offsetSeconds;
  return offset <= kLargestOffset && offset % 60 == 0;
}

// "Mon, 02 Jan 2006 15:04:05.999999999 -0700"; the parser takes a fraction
// after the seconds.
std::string formatRFC1123Z(const util::Time& t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  util::CivilTime c = util::ToCivil(t);
  std::int64_t days = (t.unixSeconds + t.offsetSeconds) / 86400 - ((t.unixSeconds + t.offsetSeconds) % 86400 < 0);
  int weekDay = static_cast<int>(((days + 4) % 7 + 7) % 7);
  std::int32_t minutes = (t.offsetSeconds < 0 ? -t.offsetSeconds : t.offsetSeconds) / 60;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d.%09d %c%02d%02d", kDays[weekDay], c.day,
                kMonths[c.month - 1], c.year, c.hour, c.minute, c.second, c.nanos, t.offsetSeconds < 0 ? '-' : '+',
                minutes / 60, minutes % 60);
  return buf;
}

void checkRoundTrips(const util::Time& t) {
  FUZZ_CHECK(t.nanos >= 0 && t.nanos < 1'000'000'000);
  if (!writtenAsItself(t)) return;
  std::string text = util::FormatRFC3339(t);
  auto back = util::ParseRFC3339(text);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == t);
  FUZZ_CHECK(util::FormatRFC3339(*back) == text);
  auto other = util::ParseRFC1123Z(formatRFC1123Z(t));
  FUZZ_CHECK(other.has_value());
  FUZZ_CHECK(*other == t);
}

template <class T>
T take(const std::uint8_t*& data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  data += sizeof value;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::Text(data, size);
  if (auto t = util::ParseRFC3339(text)) checkRoundTrips(*t);
  if (auto t = util::ParseRFC1123Z(text)) checkRoundTrips(*t);
  if (size >= 16) {
    const std::uint8_t* p = data;
    auto local = take<std::uint64_t>(p);
    auto nanos = take<std::uint32_t>(p);
    auto offset = take<std::int32_t>(p);
    std::int32_t offsetSeconds = offset % (kLargestOffset / 60 + 1) * 60;
    std::int64_t localSeconds =
        util::Time::kZeroUnixSeconds + static_cast<std::int64_t>(local % (kLastSecond - util::Time::kZeroUnixSeconds + 1));
    checkRoundTrips(util::Time{localSeconds - offsetSeconds, static_cast<std::int32_t>(nanos % 1'000'000'000),
                               offsetSeconds});
  }
  return 0;
}
