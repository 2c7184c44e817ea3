#pragma once

#include <string>
#include <string_view>

namespace util {

// `s` without leading and trailing Unicode white space (ASCII space, tab, line
// feed, carriage return, vertical tab, form feed, and U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). Invalid UTF-8 is
// not white space.
std::string_view TrimSpace(std::string_view s);
// The same, in place, without copying the kept bytes elsewhere.
void TrimSpaceInPlace(std::string& s);

}  // namespace util
