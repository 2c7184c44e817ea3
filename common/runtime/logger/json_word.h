#pragma once

#include <string>
#include <string_view>

#include "common/runtime/util/ascii.h"

namespace logger {

// The raw JSON text of a level or destination as it is compared with the
// known values: white space around it removed, letters upper-cased.
inline std::string JsonWord(std::string_view raw) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  std::size_t begin = raw.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  std::size_t end = raw.find_last_not_of(kSpace);
  std::string word(raw.substr(begin, end - begin + 1));
  for (char& c : word) c = util::AsciiUpper(c);
  return word;
}

}  // namespace logger
