#include "common/runtime/util/time_text.h"

// Placeholder until the time texts land.
namespace util {
bool Before(const Time& a, const Time& b) {
  return a.unixSeconds < b.unixSeconds || (a.unixSeconds == b.unixSeconds && a.nanos < b.nanos);
}
Time NowUTC() { return Time{}; }
Time NowLocal() { return Time{}; }
CivilTime ToCivil(const Time&) { return CivilTime{1, 1, 1, 0, 0, 0, 0}; }
std::string FormatRFC3339(const Time&) { return "0001-01-01T00:00:00Z"; }
void AppendRFC3339(std::string& out, const Time& t) { out.append(FormatRFC3339(t)); }
exception::Result<Time> ParseRFC3339(std::string_view) { return exception::Fail("time: not implemented"); }
exception::Result<Time> ParseRFC1123Z(std::string_view) { return exception::Fail("time: not implemented"); }
}  // namespace util
