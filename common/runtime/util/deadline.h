#pragma once

// Deadlines from time limits.

#include <chrono>

namespace util {

// `now + limit` on the steady clock, held at the clock's ends instead of
// wrapping: a limit near the largest duration means no practical limit, a
// limit near the smallest one a deadline long passed.
inline std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::steady_clock::time_point now,
                                                           std::chrono::nanoseconds limit) {
  using Clock = std::chrono::steady_clock;
  auto span = std::chrono::duration_cast<Clock::duration>(limit);
  auto since = now.time_since_epoch();
  if (span > Clock::duration::zero() && since > Clock::duration::max() - span) return Clock::time_point::max();
  if (span < Clock::duration::zero() && since < Clock::duration::min() - span) return Clock::time_point::min();
  return now + span;
}

inline std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::nanoseconds limit) {
  return DeadlineAfter(std::chrono::steady_clock::now(), limit);
}

}  // namespace util
