#include "common/runtime/util/duration.h"

#include <cstdint>
#include <optional>

#include "common/runtime/util/quote.h"

namespace util {

namespace {

using u64 = std::uint64_t;

// Magnitudes are gathered unsigned so that the most negative duration, whose
// magnitude is one beyond the positive range, still parses.
constexpr u64 kMagnitudeLimit = u64{1} << 63;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<u64> unitNanos(std::string_view unit) {
  struct Unit {
    std::string_view name;
    u64 nanos;
  };
  static constexpr Unit kUnits[] = {
      {"ns", 1},
      {"us", 1'000},
      {"\u00b5s", 1'000},  // micro sign
      {"\u03bcs", 1'000},  // Greek small letter mu
      {"ms", 1'000'000},
      {"s", 1'000'000'000},
      {"m", 60'000'000'000},
      {"h", 3'600'000'000'000},
  };
  for (const Unit& u : kUnits) {
    if (u.name == unit) return u.nanos;
  }
  return std::nullopt;
}

// Consumes leading digits; nullopt when the value passes the magnitude limit.
std::optional<u64> leadingInt(std::string_view& s) {
  u64 x = 0;
  std::size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (x > kMagnitudeLimit / 10) return std::nullopt;
    x = x * 10 + static_cast<u64>(s[i] - '0');
    if (x > kMagnitudeLimit) return std::nullopt;
  }
  s.remove_prefix(i);
  return x;
}

struct Fraction {
  u64 digits = 0;
  double scale = 1;  // value = digits / scale
};

// Consumes leading fraction digits; digits beyond what fits are read but
// ignored, they are far below a nanosecond.
Fraction leadingFraction(std::string_view& s) {
  Fraction f;
  bool overflow = false;
  std::size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (overflow) continue;
    if (f.digits > (kMagnitudeLimit - 1) / 10) {
      overflow = true;
      continue;
    }
    u64 next = f.digits * 10 + static_cast<u64>(s[i] - '0');
    if (next > kMagnitudeLimit) {
      overflow = true;
      continue;
    }
    f.digits = next;
    f.scale *= 10;
  }
  s.remove_prefix(i);
  return f;
}

std::unexpected<exception::Error> invalid(std::string_view original) {
  return exception::Fail("time: invalid duration " + Quote(original));
}

// Writes v / 10^precision's fraction digits before `w`, trailing zeros (and
// the point) left out; returns the integer part.
u64 formatFraction(char* buf, int& w, u64 v, int precision) {
  bool print = false;
  for (int i = 0; i < precision; ++i) {
    char digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) buf[--w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  return v;
}

void formatInt(char* buf, int& w, u64 v) {
  if (v == 0) {
    buf[--w] = '0';
    return;
  }
  for (; v > 0; v /= 10) buf[--w] = static_cast<char>('0' + v % 10);
}

}  // namespace

exception::Result<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  const std::string_view original = text;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text == "0") return std::chrono::nanoseconds(0);
  if (text.empty()) return invalid(original);

  u64 total = 0;
  while (!text.empty()) {
    if (!(text[0] == '.' || isDigit(text[0]))) return invalid(original);

    std::size_t before = text.size();
    std::optional<u64> whole = leadingInt(text);
    if (!whole) return invalid(original);
    bool hasWhole = text.size() != before;

    Fraction fraction;
    bool hasFraction = false;
    if (!text.empty() && text[0] == '.') {
      text.remove_prefix(1);
      before = text.size();
      fraction = leadingFraction(text);
      hasFraction = text.size() != before;
    }
    if (!hasWhole && !hasFraction) return invalid(original);  // "." or ".s"

    std::size_t unitLength = 0;
    while (unitLength < text.size() && text[unitLength] != '.' && !isDigit(text[unitLength])) {
      ++unitLength;
    }
    if (unitLength == 0) {
      return exception::Fail("time: missing unit in duration " + Quote(original));
    }
    std::string_view unitText = text.substr(0, unitLength);
    text.remove_prefix(unitLength);
    std::optional<u64> unit = unitNanos(unitText);
    if (!unit) {
      return exception::Fail("time: unknown unit " + Quote(unitText) + " in duration " +
                             Quote(original));
    }

    u64 v = *whole;
    if (v > kMagnitudeLimit / *unit) return invalid(original);
    v *= *unit;
    if (fraction.digits > 0) {
      // A double keeps fractions of an hour exact to the nanosecond.
      v += static_cast<u64>(static_cast<double>(fraction.digits) *
                            (static_cast<double>(*unit) / fraction.scale));
      if (v > kMagnitudeLimit) return invalid(original);
    }
    total += v;
    if (total > kMagnitudeLimit) return invalid(original);
  }
  if (negative) return std::chrono::nanoseconds(static_cast<std::int64_t>(-total));
  if (total > kMagnitudeLimit - 1) return invalid(original);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(total));
}

std::string DurationString(std::chrono::nanoseconds value) {
  // The longest text is "-2562047h47m16.854775808s".
  char buf[32];
  int w = sizeof buf;
  const std::int64_t count = value.count();
  const bool negative = count < 0;
  u64 u = static_cast<u64>(count);
  if (negative) u = -u;

  if (u < 1'000'000'000) {
    // Below a second the unit shrinks instead: 1.2ms, 3µs, 500ns.
    int precision = 0;
    buf[--w] = 's';
    if (u == 0) {
      buf[--w] = '0';
      return std::string(buf + w, buf + sizeof buf);
    }
    if (u < 1'000) {
      buf[--w] = 'n';
    } else if (u < 1'000'000) {
      precision = 3;
      buf[--w] = '\xb5';  // U+00B5 in UTF-8
      buf[--w] = '\xc2';
    } else {
      precision = 6;
      buf[--w] = 'm';
    }
    u = formatFraction(buf, w, u, precision);
    formatInt(buf, w, u);
  } else {
    buf[--w] = 's';
    u = formatFraction(buf, w, u, 9);
    formatInt(buf, w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      formatInt(buf, w, u % 60);
      u /= 60;
      // Hours are the largest unit: days differ in length.
      if (u > 0) {
        buf[--w] = 'h';
        formatInt(buf, w, u);
      }
    }
  }
  if (negative) buf[--w] = '-';
  return std::string(buf + w, buf + sizeof buf);
}

}  // namespace util
