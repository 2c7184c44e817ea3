#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/exception/error.h"

namespace util {

// A point in time with the zone offset it is shown in. Covers years 1 to 9999
// (the zero value of the system, 0001-01-01T00:00:00Z, included), which
// std::chrono's system clock cannot.
struct Time {
  std::int64_t unixSeconds = kZeroUnixSeconds;  // seconds since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;                       // 0 to 999999999
  std::int32_t offsetSeconds = 0;               // east of UTC; 0 shows as "Z"; or kLocalZone

  // 0001-01-01T00:00:00Z
  static constexpr std::int64_t kZeroUnixSeconds = -62135596800;
  // The machine's local zone, looked up only when the time is shown: reading
  // the zone data is a cost most runs never need.
  static constexpr std::int32_t kLocalZone = INT32_MIN;

  // The offset the time is shown in: offsetSeconds, or for kLocalZone the
  // local zone's offset at this instant.
  std::int32_t Offset() const;

  bool IsZero() const { return unixSeconds == kZeroUnixSeconds && nanos == 0; }
  Time UTC() const { return Time{unixSeconds, nanos, 0}; }
  friend bool operator==(const Time&, const Time&) = default;
};

// Compares instants, ignoring the zone offset.
bool Before(const Time& a, const Time& b);

// The clock, in UTC.
Time NowUTC();
// The clock, in the machine's local zone (kLocalZone).
Time NowLocal();

// Civil fields of t in its own zone offset.
struct CivilTime {
  int year, month, day, hour, minute, second;
  std::int32_t nanos;
};
CivilTime ToCivil(const Time& t);

// RFC 3339 with one to nine fraction digits, trailing zeros removed (none when
// the fraction is zero), "Z" for a zero offset, else "+hh:mm" / "-hh:mm":
// 2024-05-06T07:08:09.01Z, 0001-01-01T00:00:00Z, 2024-05-06T09:08:09+02:00.
std::string FormatRFC3339(const Time& t);
void AppendRFC3339(std::string& out, const Time& t);

// Parses RFC 3339 ("2024-05-06T07:08:09.5Z", "...+02:00"); the offset is kept.
exception::Result<Time> ParseRFC3339(std::string_view text);

// Parses RFC 1123 with a numeric zone ("Mon, 06 May 2024 07:08:09 +0200").
exception::Result<Time> ParseRFC1123Z(std::string_view text);

}  // namespace util
