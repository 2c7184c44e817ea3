/*
 * Tests parsing and printing of duration texts, and how parsed limits become deadlines. Table
 * cases cover each unit, sign and fraction form, and both ends of the signed 64-bit nanosecond
 * range. Rejected inputs check the whole error text, including the quoted input. Printing is
 * checked against fixed texts and by parsing its output back to the same count. The last test ties
 * ParseDuration to DeadlineAfter using the real steady clock.
 */
#include "common/runtime/util/duration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/runtime/util/deadline.h"

namespace util {
namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
// kMax and kMin are the ends of the nanosecond count; kMin's magnitude is one more than kMax, so
// it parses only with a leading minus.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(ParseDuration, AcceptsEveryUnitSignAndFraction) {
  struct Case {
    const char* text;
    std::int64_t want;
  };
  // In the fraction cases a double carries digits times unit over 10^n. For
  // "0.100000000000000000000h" the first 19 digits give 1e18 over a scale of 1e19. The twentieth
  // digit would pass the limit, so it and the rest are dropped, leaving 0.1h, six minutes.
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+0", 0},
      {"0s", 0},
      {"5s", 5 * kSecond},
      {"30s", 30 * kSecond},
      {"1478s", 1478 * kSecond},
      {"-5s", -5 * kSecond},
      {"+5s", 5 * kSecond},
      {"5.0s", 5 * kSecond},
      {"5.6s", 5 * kSecond + 600'000'000},
      {"5.s", 5 * kSecond},
      {".5s", kSecond / 2},
      {"1.004s", kSecond + 4'000'000},
      {"1.0040s", kSecond + 4'000'000},
      {"100.00100s", 100 * kSecond + 1'000'000},
      {"10ns", 10},
      {"11us", 11'000},
      {"12\u00b5s", 12'000},
      {"12\u03bcs", 12'000},
      {"13ms", 13'000'000},
      {"14s", 14 * kSecond},
      {"15m", 15 * kMinute},
      {"16h", 16 * kHour},
      {"3h30m", 3 * kHour + 30 * kMinute},
      {"2h45m", 2 * kHour + 45 * kMinute},
      {"10.5s4m", 4 * kMinute + 10 * kSecond + 500'000'000},
      {"-2m3.4s", -(2 * kMinute + 3 * kSecond + 400'000'000)},
      {"1h2m3s4ms5us6ns", kHour + 2 * kMinute + 3 * kSecond + 4'000'000 + 5'000 + 6},
      {"39h9m14.425s", 39 * kHour + 9 * kMinute + 14 * kSecond + 425'000'000},
      {"-1.5h", -(kHour + 30 * kMinute)},
      {"52763797000ns", 52763797000},
      // A fraction of an hour is exact to the nanosecond.
      {"0.3333333333333333333h", 20 * kMinute},
      // Fraction digits beyond 19 are read and dropped.
      {"0.100000000000000000000h", 6 * kMinute},
      {"0.830103483285477580700h", 49 * kMinute + 48 * kSecond + 372'539'827},
      // The ends of the signed 64-bit range.
      {"9223372036854775807ns", kMax},
      {"9223372036854775.807us", kMax},
      {"9223372036s854ms775us807ns", kMax},
      {"-9223372036854775808ns", kMin},
      {"-9223372036854775.808us", kMin},
      {"-9223372036s854ms775us808ns", kMin},
      {"-2562047h47m16.854775808s", kMin},
  };
  for (const Case& c : cases) {
    auto got = ParseDuration(c.text);
    // ASSERT stops at the first failure, so the dereference on the next line never meets an error.
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().message();
    EXPECT_EQ(got->count(), c.want) << c.text;
  }
}

TEST(ParseDuration, RejectsMalformedTextWithQuotedInput) {
  struct Case {
    std::string text;
    const char* want;
  };
  // Overflow traces: in "9223372036854775810ns" the digits before the last already exceed 2^63/10,
  // so the number is rejected. "9223372036854775808ns" is exactly 2^63, accepted while summing but
  // too large without a minus. 2562048 hours exceeds 2^63 divided by an hour's nanoseconds.
  const Case cases[] = {
      {"", R"(time: invalid duration "")"},
      {"3", R"(time: missing unit in duration "3")"},
      {"600", R"(time: missing unit in duration "600")"},
      {"-", R"(time: invalid duration "-")"},
      {"+", R"(time: invalid duration "+")"},
      {"s", R"(time: invalid duration "s")"},
      {".", R"(time: invalid duration ".")"},
      {"-.", R"(time: invalid duration "-.")"},
      {".s", R"(time: invalid duration ".s")"},
      {"+.s", R"(time: invalid duration "+.s")"},
      {"1d", R"(time: unknown unit "d" in duration "1d")"},
      {"1.1.1s", R"(time: missing unit in duration "1.1.1s")"},
      {"1\u00b5", R"(time: unknown unit "\xc2\xb5" in duration "1\xc2\xb5")"},
      {"1 s", R"(time: unknown unit " s" in duration "1 s")"},
      {"3s ", R"(time: unknown unit "s " in duration "3s ")"},
      {"5sx", R"(time: unknown unit "sx" in duration "5sx")"},
      {"1s-1s", R"(time: unknown unit "s-" in duration "1s-1s")"},
      {"--5s", R"(time: invalid duration "--5s")"},
      {" 5s", R"(time: invalid duration " 5s")"},
      {"\"5\\s", R"(time: invalid duration "\"5\\s")"},
      {"1\ns", R"(time: unknown unit "\x0as" in duration "1\x0as")"},
      // Overflow, in the number, in the unit product and in the sum.
      {"9223372036854775810ns", R"(time: invalid duration "9223372036854775810ns")"},
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"-9223372036854775809ns", R"(time: invalid duration "-9223372036854775809ns")"},
      {"9223372036854775.808us", R"(time: invalid duration "9223372036854775.808us")"},
      {"9223372036854ms775us808ns", R"(time: invalid duration "9223372036854ms775us808ns")"},
      {"2562048h", R"(time: invalid duration "2562048h")"},
      {"99999999999999999999s", R"(time: invalid duration "99999999999999999999s")"},
  };
  for (const Case& c : cases) {
    auto got = ParseDuration(c.text);
    // The message after the assertion is built only when it fails, that is when a value exists, so
    // got->count() is read only then.
    ASSERT_FALSE(got.has_value()) << c.text << " parsed as " << got->count();
    EXPECT_EQ(got.error().message(), c.want);
  }
}

TEST(DurationString, UsesTheLargestFittingUnits) {
  struct Case {
    std::int64_t value;
    const char* want;
  };
  // 999'999'999 stays below a second, so it prints in milliseconds with six fraction digits.
  // kMin's magnitude, 2^63, is taken as unsigned, so it prints without overflow.
  const Case cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {500, "500ns"},
      {999, "999ns"},
      {1'000, "1\u00b5s"},
      {1'500, "1.5\u00b5s"},
      {1'100, "1.1\u00b5s"},
      {2'200'000, "2.2ms"},
      {300'000'000, "300ms"},
      {999'999'999, "999.999999ms"},
      {kSecond, "1s"},
      {kSecond + kSecond / 2, "1.5s"},
      {-5 * kSecond, "-5s"},
      {-1, "-1ns"},
      {-1'100, "-1.1\u00b5s"},
      {kSecond + 1, "1.000000001s"},
      {90 * kSecond, "1m30s"},
      {10 * kMinute, "10m0s"},
      {kHour, "1h0m0s"},
      {2 * kHour + 45 * kMinute, "2h45m0s"},
      {kHour + kSecond / 2, "1h0m0.5s"},
      {-(kHour + 2 * kMinute + 3 * kSecond + 4), "-1h2m3.000000004s"},
      {kMax, "2562047h47m16.854775807s"},
      {kMin, "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(DurationString(nanoseconds(c.value)), c.want) << c.value;
}

// Each printed text must parse back to its value, so the two functions must agree on units, the µ
// spelling and the most negative count.
TEST(DurationString, ParsesBackToTheSameValue) {
  const std::int64_t values[] = {0,         1,     -1'500,       7 * kMinute + 3, kHour + 1,
                                 kMax,      kMin,  -10 * kMinute, 999'999'999,    2 * kHour};
  for (std::int64_t v : values) {
    auto back = ParseDuration(DurationString(nanoseconds(v)));
    ASSERT_TRUE(back.has_value()) << v;
    EXPECT_EQ(back->count(), v);
  }
}

// A limit past the clock's range means no practical limit, never a moment
// that wrapped into the past; a negative one lies in the past.
TEST(DeadlineAfter, SaturatesInsteadOfWrapping) {
  using Clock = std::chrono::steady_clock;
  auto now = Clock::now();
  // The largest count must clamp to the clock's end rather than wrap into the past.
  EXPECT_EQ(DeadlineAfter(nanoseconds(kMax)), Clock::time_point::max());
  auto parsed = ParseDuration("2562047h47m16.854775807s");
  ASSERT_TRUE(parsed);
  // The same largest value, reached through its printed text, must lie more than a century from
  // now.
  EXPECT_GT(DeadlineAfter(*parsed), now + std::chrono::hours(24 * 365 * 100));
  EXPECT_LT(DeadlineAfter(nanoseconds(kMin)), now);
  EXPECT_LT(DeadlineAfter(nanoseconds(-kSecond)), Clock::now());
  auto inOneHour = DeadlineAfter(nanoseconds(kHour));
  EXPECT_GE(inOneHour, now + std::chrono::hours(1));
  // Bounds the one-hour deadline between the first and a later reading of the clock, with a
  // second's slack for the calls in between.
  EXPECT_LT(inOneHour, Clock::now() + std::chrono::hours(1) + std::chrono::seconds(1));
}

}  // namespace
}  // namespace util
