#pragma once

#include <string>
#include <string_view>

#include "common/exception/error.h"

namespace json {
struct Value;
}

namespace logger {

// A level threshold. `name` is the six-character word printed in log lines,
// `value` the JSON form (quotes included). Levels compare by `order`.
struct LogLevel {
  int order = 0;
  std::string_view name;   // empty: unset (reads as INFO)
  std::string_view value;

  bool IsSet() const { return !name.empty(); }

  // Reads the raw JSON text, trimmed and upper-cased, against each level's
  // `value`; anything else reads as INFO. Never fails.
  exception::Status ReadJson(const json::Value& v);
  void WriteJson(std::string& out) const { out.append(value); }
  void AppendText(std::string& out, bool) const { out.append(value); }
  friend bool operator==(const LogLevel& a, const LogLevel& b) { return a.order == b.order && a.name == b.name; }
};

inline constexpr LogLevel OFF{0, "OFF   ", "\"OFF\""};
inline constexpr LogLevel FATAL{10, "FATAL ", "\"FATAL\""};
inline constexpr LogLevel ERROR{20, "ERROR ", "\"ERROR\""};
inline constexpr LogLevel WARN{30, "WARN  ", "\"WARN\""};
inline constexpr LogLevel INFO{40, "INFO  ", "\"INFO\""};
inline constexpr LogLevel DEBUG{50, "DEBUG ", "\"DEBUG\""};
inline constexpr LogLevel TRACE{60, "TRACE ", "\"TRACE\""};

}  // namespace logger
