/*
 * Parses a level threshold from JSON by matching the trimmed, upper-cased raw text, quotes
 * included, against each known level's value; unmatched text reads as INFO.
 */
#include "common/runtime/logger/level.h"

#include "common/runtime/json/value.h"
#include "common/runtime/logger/json_word.h"

namespace logger {

exception::Status LogLevel::ReadJson(const json::Value& v) {
  static constexpr LogLevel kKnown[] = {OFF, FATAL, ERROR, WARN, INFO, DEBUG, TRACE};
  std::string word = JsonWord(v.raw);
  *this = INFO;
  for (const LogLevel& level : kKnown) {
    if (word == level.value) {
      *this = level;
      break;
    }
  }
  return {};
}

}  // namespace logger
