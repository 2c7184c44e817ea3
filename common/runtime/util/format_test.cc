/*
 * Tests Sprintf end to end: each directive, the markers written for missing, extra or unknown
 * verbs, and padding by character count. It also covers the text forms of records, durations,
 * times, optionals, numbers and a null C string. Several cases check that stray percent signs in
 * text joined into a format still read as directives.
 */
#include "common/runtime/util/format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "common/runtime/util/time_text.h"

#include "common/runtime/logger/log.h"

namespace util {
namespace {

// A record: %v prints its field values in kJsonFields order inside braces, and %+v prefixes each
// with its key.
struct Inner {
  std::string Name;
  int Count = 0;
  static constexpr auto kJsonFields =
      std::tuple{json::Field("name", &Inner::Name), json::Field("count", &Inner::Count)};
};

// Its fields print through their own text forms, a duration text and an RFC 3339 time.
struct Limits {
  std::string Name;
  std::chrono::nanoseconds Timeout{};
  Time Since;
  static constexpr auto kJsonFields =
      std::tuple{json::Field("name", &Limits::Name), json::Field("timeout", &Limits::Timeout),
                 json::Field("since", &Limits::Since)};
};

TEST(Sprintf, DirectivesAndMarkers) {
  struct Case {
    std::string got, want;
  };
  std::optional<int> none;
  // "%x" is an unknown verb, so the argument is still consumed and printed inside the marker.
  // Surplus arguments after the last directive are listed in one EXTRA marker.
  Case cases[] = {
      {Sprintf("plain"), "plain"},
      {Sprintf("%s and %d", "text", 42), "text and 42"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%v %v", true, -7), "true -7"},
      {Sprintf("%s", std::string_view("view")), "view"},
      {Sprintf("%s %s"), "%!s(MISSING) %!s(MISSING)"},
      {Sprintf("%s", "a", "b", 3), "a%!(EXTRA b, 3)"},
      {Sprintf("%x", 5), "%!x(5)"},
      {Sprintf("ends with %"), "ends with %!(NOVERB)"},
      {Sprintf("%v", none), "<nil>"},
      {Sprintf("%v", Inner{"n", 2}), "{n 2}"},
      {Sprintf("%+v", Inner{"n", 2}), "{name:n count:2}"},
      {Sprintf("%s", exception::Error("boom")), "boom"},
      {Sprintf("%+v", exception::Error("boom")), "boom"},
      {Sprintf("%d", static_cast<unsigned long long>(18446744073709551615ull)), "18446744073709551615"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}


TEST(Sprintf, DirectivesKeepFlagsWidthAndWholeCharacters) {
  struct Case {
    std::string got, want;
  };
  // "%05d" with -42 inserts the two missing zeros after the sign, giving -0042. "%+5v" pads
  // nothing because the record is already wider than five. "50%5" spends the rest of the format on
  // the width, so no verb is left.
  Case cases[] = {
      // "%" with flags is still a percent sign and takes no argument.
      {Sprintf("%+% %d", 5), "% 5"},
      {Sprintf("%5d|%-5d|%05d|%05d", 42, 42, 42, -42), "   42|42   |00042|-0042"},
      {Sprintf("[%6s][%-6s]", "ab", "ab"), "[    ab][ab    ]"},
      // Width counts characters, not bytes.
      {Sprintf("[%4s]", "\u00b5s"), "[  \u00b5s]"},
      {Sprintf("[%2s]", "longer"), "[longer]"},
      {Sprintf("%+5v", Inner{"n", 2}), "{name:n count:2}"},
      // A verb outside ASCII stays one whole character inside the marker.
      {Sprintf("100%\u00e9t\u00e9"), "100%!\u00e9(MISSING)t\u00e9"},
      {Sprintf("%\u00e9", 1), "%!\u00e9(1)"},
      {Sprintf(std::string("a%\xff b")), "a%!\uFFFD(MISSING) b"},
      // Width and precision belong to the directive, as in a percent-encoded
      // path: "%2F" is the verb F with width 2.
      {Sprintf("/a%2Fb"), "/a%!F(MISSING)b"},
      {Sprintf("%.2f", 1.5), "%!f(1.5)"},
      {Sprintf("%-"), "%!(NOVERB)"},
      {Sprintf("50%5"), "50%!(NOVERB)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// A logged error code is joined in front of the format, so its "%" signs are
// directives too.
TEST(Sprintf, PercentInAJoinedErrorCodeIsADirective) {
  EXPECT_EQ(Sprintf("Err%d Generate timeout failed."), "Err%!d(MISSING) Generate timeout failed.");
  EXPECT_EQ(Sprintf("open a%s: denied file(%s) does not exist", "x"),
            "open ax: denied file(%!s(MISSING)) does not exist");
  // The verb after "10%" is the closing quote, so the marker carries it.
  EXPECT_EQ(Sprintf(R"(time: invalid duration "10%" Generate timeout failed.)"),
            R"(time: invalid duration "10%!"(MISSING) Generate timeout failed.)");
}

TEST(Sprintf, DurationsAndTimesPrintAsTheirTexts) {
  using namespace std::chrono_literals;
  struct Case {
    std::string got, want;
  };
  const std::optional<std::chrono::nanoseconds> noLimit;
  Case cases[] = {
      {Sprintf("timeout: %s", std::chrono::nanoseconds(10min)), "timeout: 10m0s"},
      {Sprintf("%v", std::chrono::nanoseconds(1500ms)), "1.5s"},
      {Sprintf("%s", std::chrono::nanoseconds(-5s)), "-5s"},
      {Sprintf("%s", std::chrono::nanoseconds(0)), "0s"},
      {Sprintf("%v", std::chrono::nanoseconds(2h + 45min)), "2h45m0s"},
      {Sprintf("%v", noLimit), "<nil>"},
      {Sprintf("%s", Time{}), "0001-01-01T00:00:00Z"},
      {Sprintf("at %v", Time{1714979289, 10'000'000, 7200}), "at 2024-05-06T09:08:09.01+02:00"},
      {Sprintf("%+v", Limits{"run", 90s, Time{0, 0, 0}}),
       "{name:run timeout:1m30s since:1970-01-01T00:00:00Z}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Sprintf, NumbersAndNullTexts) {
  struct Case {
    std::string got, want;
  };
  // A null C string prints as <nil> instead of reaching string_view.
  const char* none = nullptr;
  // Exponents decide the form: 123456 has exponent 5 and stays positional. 1e6 has exponent 6 and
  // 0.000025 has -5, so both switch to exponent form. 0.0001 at -4 stays positional.
  Case cases[] = {
      {Sprintf("%v", 1.5), "1.5"},
      {Sprintf("%v", 123456.0), "123456"},
      {Sprintf("%v", 1e6), "1e+06"},
      {Sprintf("%v", 0.0001), "0.0001"},
      {Sprintf("%v", 0.000025), "2.5e-05"},
      {Sprintf("%v", -0.1), "-0.1"},
      {Sprintf("%v %v %v", std::nan(""), std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity()),
       "NaN +Inf -Inf"},
      {Sprintf("%d", std::numeric_limits<long long>::min()), "-9223372036854775808"},
      {Sprintf("[%s]", none), "[<nil>]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace util
