/*
 * Tests the time conversions. ToCivil is checked against gmtime_r across years 1 to 9999, and
 * FormatRFC3339 and both parsers against exact strings and error messages. Parsing what
 * FormatRFC3339 wrote must give back the same Time, and the clock readers are compared with
 * clock_gettime and localtime_r.
 */
#include "common/runtime/util/time_text.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>

namespace util {
namespace {

constexpr std::int64_t k20240506T070809 = 1714979289;  // 2024-05-06T07:08:09Z
// 9999-12-31T23:59:59Z, the last whole second of the range Time is documented to cover.
constexpr std::int64_t k99991231T235959 = 253402300799;

TEST(ToCivil, MatchesTheCLibraryAcrossAllYears) {
  // gmtime_r is an independent proleptic Gregorian calendar; walk from year 1
  // to year 9999 in uneven steps so every month, leap rule and time of day is hit.
  int checked = 0;
  // Each step is 7919 days plus 12345 seconds, so the time of day shifts from step to step; across
  // about 3.65 million days this gives about 461 checks.
  for (std::int64_t s = Time::kZeroUnixSeconds; s <= k99991231T235959; s += 7919 * 86'400 + 12'345) {
    time_t seconds = static_cast<time_t>(s);
    tm want{};
    ASSERT_NE(gmtime_r(&seconds, &want), nullptr);
    CivilTime got = ToCivil(Time{s, 0, 0});
    // tm_year counts from 1900 and tm_mon from 0, hence the adjustments.
    ASSERT_EQ(got.year, want.tm_year + 1900) << s;
    ASSERT_EQ(got.month, want.tm_mon + 1) << s;
    ASSERT_EQ(got.day, want.tm_mday) << s;
    ASSERT_EQ(got.hour, want.tm_hour) << s;
    ASSERT_EQ(got.minute, want.tm_min) << s;
    ASSERT_EQ(got.second, want.tm_sec) << s;
    ++checked;
  }
  // Fails should a wrong bound or step end the walk after only a few dates.
  EXPECT_GT(checked, 400);
}

TEST(ToCivil, ShowsTheTimeInItsOwnOffset) {
  struct Case {
    Time t;
    CivilTime want;
  };
  // The second case shows floorDiv at work (-1 s falls on 1969-12-31), and 1704067200 is
  // 2024-01-01T00:00:00Z, which -05:30 moves back into 2023.
  const Case cases[] = {
      {Time{}, {1, 1, 1, 0, 0, 0, 0}},
      {Time{-1, 999'999'999, 0}, {1969, 12, 31, 23, 59, 59, 999'999'999}},
      {Time{k20240506T070809, 5, 2 * 3600}, {2024, 5, 6, 9, 8, 9, 5}},
      // An offset that moves the civil date back across a month and a year.
      {Time{1704067200, 0, -(5 * 3600 + 30 * 60)}, {2023, 12, 31, 18, 30, 0, 0}},
  };
  for (const Case& c : cases) {
    CivilTime got = ToCivil(c.t);
    EXPECT_EQ(got.year, c.want.year);
    EXPECT_EQ(got.month, c.want.month);
    EXPECT_EQ(got.day, c.want.day);
    EXPECT_EQ(got.hour, c.want.hour);
    EXPECT_EQ(got.minute, c.want.minute);
    EXPECT_EQ(got.second, c.want.second);
    EXPECT_EQ(got.nanos, c.want.nanos);
  }
}

TEST(FormatRFC3339, TrimsTheFractionAndShowsTheOffset) {
  struct Case {
    Time t;
    const char* want;
  };
  // The 45-second offset still moves the wall clock (09 + 45 = 54 seconds) yet shows "+00:00".
  // Year 1 plus 99 years of 365 days falls 24 leap days short of 0100-01-01, on 0099-12-08.
  const Case cases[] = {
      {Time{}, "0001-01-01T00:00:00Z"},
      {Time{0, 0, 0}, "1970-01-01T00:00:00Z"},
      {Time{k20240506T070809, 10'000'000, 0}, "2024-05-06T07:08:09.01Z"},
      {Time{k20240506T070809, 1, 0}, "2024-05-06T07:08:09.000000001Z"},
      {Time{k20240506T070809, 123'456'789, 0}, "2024-05-06T07:08:09.123456789Z"},
      {Time{k20240506T070809, 500'000'000, 0}, "2024-05-06T07:08:09.5Z"},
      {Time{k20240506T070809, 0, 2 * 3600}, "2024-05-06T09:08:09+02:00"},
      {Time{k20240506T070809, 0, -(9 * 3600 + 30 * 60)}, "2024-05-05T21:38:09-09:30"},
      {Time{k20240506T070809, 0, 45}, "2024-05-06T07:08:54+00:00"},
      {Time{k99991231T235959, 999'999'999, 0}, "9999-12-31T23:59:59.999999999Z"},
      {Time{-62135596800 + 99LL * 365 * 86'400, 0, 0}, "0099-12-08T00:00:00Z"},
      {Time{951825600, 0, 0}, "2000-02-29T12:00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRFC3339(c.t), c.want);

  // Checks that the append keeps the existing prefix.
  std::string out = "at ";
  AppendRFC3339(out, Time{0, 0, 0});
  EXPECT_EQ(out, "at 1970-01-01T00:00:00Z");
}

TEST(ParseRFC3339, ReadsInstantOffsetAndFraction) {
  struct Case {
    const char* text;
    Time want;
  };
  // Covers ',' as the fraction separator, truncation past nine digits, negative and zero offsets,
  // and both ends of the year range.
  const Case cases[] = {
      {"2024-05-06T07:08:09Z", {k20240506T070809, 0, 0}},
      {"2024-05-06T07:08:09.5Z", {k20240506T070809, 500'000'000, 0}},
      {"2024-05-06T07:08:09.000000001Z", {k20240506T070809, 1, 0}},
      // Digits past nanoseconds are dropped, not rounded.
      {"2024-05-06T07:08:09.1234567899Z", {k20240506T070809, 123'456'789, 0}},
      {"2024-05-06T07:08:09,25Z", {k20240506T070809, 250'000'000, 0}},
      {"2024-05-06T09:08:09+02:00", {k20240506T070809, 0, 7200}},
      {"2024-05-05T21:38:09-09:30", {k20240506T070809, 0, -34200}},
      {"2024-05-06T07:08:09+00:00", {k20240506T070809, 0, 0}},
      {"0001-01-01T00:00:00Z", Time{}},
      {"9999-12-31T23:59:59.999999999Z", {k99991231T235959, 999'999'999, 0}},
      {"2024-02-29T00:00:00Z", {1709164800, 0, 0}},
      {"2000-02-29T12:00:00Z", {951825600, 0, 0}},
  };
  for (const Case& c : cases) {
    auto got = ParseRFC3339(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
  // The zero value must survive a parse exactly, including its nanos.
  EXPECT_TRUE(ParseRFC3339("0001-01-01T00:00:00Z")->IsZero());
}

TEST(ParseRFC3339, ReportsWhereTheTextGoesWrong) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Each message quotes the rest from where the failing step began. "+25:00" reads fully and then
  // fails on its range, while "+0200" has no colon and fails as a field. The quote in the last
  // case shows escaped by Quote.
  const Case cases[] = {
      {"", R"(parsing time "" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "2006")"},
      {"24-05-06T07:08:09Z",
       R"(parsing time "24-05-06T07:08:09Z" as "2006-01-02T15:04:05Z07:00": cannot parse "24-05-06T07:08:09Z" as "2006")"},
      {"2024-5-06T07:08:09Z",
       R"(parsing time "2024-5-06T07:08:09Z" as "2006-01-02T15:04:05Z07:00": cannot parse "5-06T07:08:09Z" as "01")"},
      {"2024-05-06 07:08:09Z",
       R"(parsing time "2024-05-06 07:08:09Z" as "2006-01-02T15:04:05Z07:00": cannot parse " 07:08:09Z" as "T")"},
      {"2024-05-06T07:08:09",
       R"(parsing time "2024-05-06T07:08:09" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "Z07:00")"},
      {"2024-05-06T07:08:09z",
       R"(parsing time "2024-05-06T07:08:09z" as "2006-01-02T15:04:05Z07:00": cannot parse "z" as "Z07:00")"},
      {"2024-05-06T07:08:09+0200",
       R"(parsing time "2024-05-06T07:08:09+0200" as "2006-01-02T15:04:05Z07:00": cannot parse "+0200" as "Z07:00")"},
      {"2024-05-06T07:08:09.Z",
       R"(parsing time "2024-05-06T07:08:09.Z" as "2006-01-02T15:04:05Z07:00": cannot parse ".Z" as "Z07:00")"},
      {"2024-05-06T07:08:09Zjunk", R"(parsing time "2024-05-06T07:08:09Zjunk": extra text: "junk")"},
      {"2024-00-06T07:08:09Z", R"(parsing time "2024-00-06T07:08:09Z": month out of range)"},
      {"2024-13-06T07:08:09Z", R"(parsing time "2024-13-06T07:08:09Z": month out of range)"},
      {"2023-02-29T00:00:00Z", R"(parsing time "2023-02-29T00:00:00Z": day out of range)"},
      {"2024-04-31T00:00:00Z", R"(parsing time "2024-04-31T00:00:00Z": day out of range)"},
      {"2024-04-00T00:00:00Z", R"(parsing time "2024-04-00T00:00:00Z": day out of range)"},
      {"2024-05-06T24:00:00Z", R"(parsing time "2024-05-06T24:00:00Z": hour out of range)"},
      {"2024-05-06T07:60:00Z", R"(parsing time "2024-05-06T07:60:00Z": minute out of range)"},
      {"2024-05-06T07:08:60Z", R"(parsing time "2024-05-06T07:08:60Z": second out of range)"},
      {"2024-05-06T07:08:09+25:00",
       R"(parsing time "2024-05-06T07:08:09+25:00": time zone offset hour out of range)"},
      {"2024-05-06T07:08:09\"", R"(parsing time "2024-05-06T07:08:09\"" as "2006-01-02T15:04:05Z07:00": cannot parse "\"" as "Z07:00")"},
  };
  for (const Case& c : cases) {
    auto got = ParseRFC3339(c.text);
    ASSERT_FALSE(got.has_value()) << c.text << " parsed as " << FormatRFC3339(*got);
    EXPECT_EQ(got.error().message(), c.want);
  }
}

TEST(ParseRFC3339, ReadsBackWhatFormatWrites) {
  // The last-day value is one day below the maximum so that +14:00 keeps the shown date inside
  // year 9999; 23:59:59 plus 14 hours would cross into 10000.
  const Time times[] = {
      Time{},
      {k20240506T070809, 10'000'000, 0},
      {k20240506T070809, 1, -(3 * 3600 + 30 * 60)},
      {k99991231T235959 - 86'400, 999'999'999, 14 * 3600},
      {-1, 999'999'999, 0},
  };
  for (const Time& t : times) {
    auto back = ParseRFC3339(FormatRFC3339(t));
    ASSERT_TRUE(back.has_value()) << FormatRFC3339(t);
    EXPECT_EQ(*back, t) << FormatRFC3339(t);
  }
}

TEST(ParseRFC1123Z, ReadsDateAndNumericZone) {
  struct Case {
    const char* text;
    Time want;
  };
  // 1136239445 is 2006-01-02T22:04:05Z, shown at -0700 (-25200 seconds) as 15:04:05.
  const Case cases[] = {
      {"Mon, 06 May 2024 07:08:09 +0000", {k20240506T070809, 0, 0}},
      {"Mon, 06 May 2024 09:08:09 +0200", {k20240506T070809, 0, 7200}},
      {"Mon, 02 Jan 2006 15:04:05 -0700", {1136239445, 0, -25200}},
      // Names are matched without regard to letter case.
      {"MON, 06 may 2024 07:08:09 +0000", {k20240506T070809, 0, 0}},
      {"Thu, 29 Feb 2024 00:00:00 +0000", {1709164800, 0, 0}},
  };
  for (const Case& c : cases) {
    auto got = ParseRFC1123Z(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseRFC1123Z, ReportsWhereTheTextGoesWrong) {
  struct Case {
    const char* text;
    const char* want;
  };
  // "+02:00" fails as NumZone because the minutes piece is ":0". "+0200 UTC" leaves " UTC", blank
  // included, as extra text. "31 Apr" passes the day field and fails only in the final day check.
  const Case cases[] = {
      {"", R"(parsing time "" as "Mon, 02 Jan 2006 15:04:05 -0700": cannot parse "" as "Mon")"},
      {"2024-05-06T07:08:09Z",
       R"(parsing time "2024-05-06T07:08:09Z" as "Mon, 02 Jan 2006 15:04:05 -0700": cannot parse "2024-05-06T07:08:09Z" as "Mon")"},
      {"Mon,06 May 2024 07:08:09 +0200",
       R"(parsing time "Mon,06 May 2024 07:08:09 +0200" as "Mon, 02 Jan 2006 15:04:05 -0700": cannot parse "06 May 2024 07:08:09 +0200" as ", ")"},
      {"Mon, 6 May 2024 07:08:09 +0200",
       R"(parsing time "Mon, 6 May 2024 07:08:09 +0200" as "Mon, 02 Jan 2006 15:04:05 -0700": cannot parse "6 May 2024 07:08:09 +0200" as "02")"},
      {"Mon, 06 Maj 2024 07:08:09 +0200",
       R"(parsing time "Mon, 06 Maj 2024 07:08:09 +0200" as "Mon, 02 Jan 2006 15:04:05 -0700": cannot parse "Maj 2024 07:08:09 +0200" as "Jan")"},
      {"Mon, 06 May 24 07:08:09 +0200",
       R"(parsing time "Mon, 06 May 24 07:08:09 +0200" as "Mon, 02 Jan 2006 15:04:05 -0700": cannot parse "24 07:08:09 +0200" as "2006")"},
      {"Mon, 06 May 2024 07:08:09 GMT",
       R"(parsing time "Mon, 06 May 2024 07:08:09 GMT" as "Mon, 02 Jan 2006 15:04:05 -0700": cannot parse "GMT" as "-0700")"},
      {"Mon, 06 May 2024 07:08:09 +02:00",
       R"(parsing time "Mon, 06 May 2024 07:08:09 +02:00" as "Mon, 02 Jan 2006 15:04:05 -0700": cannot parse "+02:00" as "-0700")"},
      {"Mon, 06 May 2024 07:08:09 +0200 UTC",
       R"(parsing time "Mon, 06 May 2024 07:08:09 +0200 UTC": extra text: " UTC")"},
      {"Wed, 31 Apr 2024 07:08:09 +0200", R"(parsing time "Wed, 31 Apr 2024 07:08:09 +0200": day out of range)"},
      {"Mon, 06 May 2024 25:08:09 +0200", R"(parsing time "Mon, 06 May 2024 25:08:09 +0200": hour out of range)"},
  };
  for (const Case& c : cases) {
    auto got = ParseRFC1123Z(c.text);
    ASSERT_FALSE(got.has_value()) << c.text << " parsed as " << FormatRFC3339(*got);
    EXPECT_EQ(got.error().message(), c.want);
  }
}

TEST(Now, ReadsTheRealtimeClock) {
  // `before` is read first so that NowUTC can be no earlier in seconds; NowLocal is read after
  // NowUTC, so it cannot be Before it.
  timespec before{};
  clock_gettime(CLOCK_REALTIME, &before);
  Time utc = NowUTC();
  Time local = NowLocal();
  EXPECT_EQ(utc.offsetSeconds, 0);
  EXPECT_GE(utc.unixSeconds, before.tv_sec);
  EXPECT_GE(utc.nanos, 0);
  EXPECT_LT(utc.nanos, 1'000'000'000);
  EXPECT_FALSE(Before(local, utc));

  time_t seconds = static_cast<time_t>(local.unixSeconds);
  tm zone{};
  ASSERT_NE(localtime_r(&seconds, &zone), nullptr);
  // Offset() of a kLocalZone time must equal localtime_r's tm_gmtoff at the same instant.
  EXPECT_EQ(local.Offset(), zone.tm_gmtoff);
}

TEST(Before, ComparesInstantsNotOffsets) {
  // Each case pairs times whose instants differ, or are equal, while their offsets differ, so only
  // the instant decides the order.
  const Time a{100, 5, 0};
  EXPECT_TRUE(Before(a, Time{100, 6, -3600}));
  EXPECT_TRUE(Before(a, Time{101, 0, 3600}));
  EXPECT_FALSE(Before(a, Time{100, 5, 7200}));
  EXPECT_FALSE(Before(Time{101, 0, 0}, a));
}

}  // namespace
}  // namespace util
