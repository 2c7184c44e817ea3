/*
 * Parses a destination from JSON by matching the trimmed, upper-cased raw text, quotes included,
 * against each known destination's value, defaulting to FILE.
 */
#include "common/runtime/logger/destination.h"

#include "common/runtime/json/value.h"
#include "common/runtime/logger/json_word.h"

namespace logger {

exception::Status Destination::ReadJson(const json::Value& v) {
  static constexpr Destination kKnown[] = {FILE, STDOUT, STDERR, DISCARD};
  std::string word = JsonWord(v.raw);
  *this = FILE;
  for (const Destination& destination : kKnown) {
    if (word == destination.value) {
      *this = destination;
      break;
    }
  }
  return {};
}

}  // namespace logger
