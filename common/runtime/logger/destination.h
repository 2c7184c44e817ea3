#pragma once

#include <string>
#include <string_view>

#include "common/exception/error.h"

namespace json {
struct Value;
}

namespace logger {

// Where lines go. `value` is the JSON form (quotes included).
struct Destination {
  int order = 0;
  std::string_view value;

  // Reads the raw JSON text, trimmed and upper-cased; anything that names no
  // destination reads as FILE. Never fails.
  exception::Status ReadJson(const json::Value& v);
  void WriteJson(std::string& out) const { out.append(value); }
  void AppendText(std::string& out, bool) const { out.append(value); }
  friend bool operator==(const Destination& a, const Destination& b) = default;
};

inline constexpr Destination FILE{1, "\"FILE\""};
inline constexpr Destination STDOUT{2, "\"STDOUT\""};
inline constexpr Destination STDERR{3, "\"STDERR\""};
inline constexpr Destination DISCARD{4, "\"DISCARD\""};

}  // namespace logger
