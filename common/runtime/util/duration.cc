#include "common/runtime/util/duration.h"

// Placeholder until the duration parser lands.
namespace util {
exception::Result<std::chrono::nanoseconds> ParseDuration(std::string_view) {
  return exception::Fail("duration: not implemented");
}
std::string DurationString(std::chrono::nanoseconds) { return "0s"; }
}  // namespace util
