/*
 * Checks that DeadlineAfter adds a limit to a starting moment. Where the sum would leave the
 * steady clock's range, it must clamp to time_point::max() or min() rather than wrap.
 */
#include "common/runtime/util/deadline.h"

#include <gtest/gtest.h>

#include <limits>

namespace util {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

TEST(DeadlineAfter, SaturatesAtTheClockEnds) {
  constexpr auto kMax = std::numeric_limits<nanoseconds::rep>::max();
  constexpr auto kMin = std::numeric_limits<nanoseconds::rep>::min();
  const Clock::time_point now = Clock::now();
  // Edge cases: starting 3ns below max and adding 4ns passes the end by one and clamps. Adding 3ns
  // lands exactly on max. Starting at -1ns and adding the minimum count falls one below min.
  struct Case {
    const char* what;
    Clock::time_point now;
    nanoseconds limit;
    Clock::time_point want;
  } cases[] = {
      {"an ordinary limit", now, std::chrono::seconds(5), now + std::chrono::seconds(5)},
      {"a negative limit", now, -std::chrono::seconds(5), now - std::chrono::seconds(5)},
      {"zero", now, nanoseconds(0), now},
      {"the largest duration", now, nanoseconds(kMax), Clock::time_point::max()},
      {"just past the end", Clock::time_point::max() - nanoseconds(3), nanoseconds(4), Clock::time_point::max()},
      {"exactly at the end", Clock::time_point::max() - nanoseconds(3), nanoseconds(3), Clock::time_point::max()},
      {"the smallest duration", Clock::time_point(nanoseconds(-1)), nanoseconds(kMin), Clock::time_point::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(DeadlineAfter(c.now, c.limit), c.want) << c.what;
}

}  // namespace
}  // namespace util
