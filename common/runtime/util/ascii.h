#pragma once

// ASCII letter case. Bytes other than A-Z and a-z are never changed, so these
// are safe on UTF-8 and on arbitrary bytes.

#include <string>
#include <string_view>

namespace util {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiLower(std::string_view s);

// Equal when ASCII letter case is ignored.
bool EqualFoldAscii(std::string_view a, std::string_view b);
// `text` begins with `prefix`, ASCII letter case ignored.
bool StartsWithFoldAscii(std::string_view text, std::string_view prefix);

}  // namespace util
