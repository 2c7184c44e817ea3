#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/exception/error.h"

namespace util {

// Parses a duration text: an optional sign, then one or more decimal numbers,
// each with an optional fraction and a unit among ns, us, µs, ms, s, m, h
// ("300ms", "-1.5h", "2h45m"); the single text "0" needs no unit. An empty
// text, a number without unit, an unknown unit or a value beyond the signed
// 64-bit nanosecond range is an error whose text quotes the input, for example
// `time: missing unit in duration "600"`.
exception::Result<std::chrono::nanoseconds> ParseDuration(std::string_view text);

// The text form used in log messages: 0s, 1.5s, 10m0s, 1h0m0s, 2h45m0s, 300ms,
// 1.5µs, 500ns, -5s.
std::string DurationString(std::chrono::nanoseconds value);

}  // namespace util
