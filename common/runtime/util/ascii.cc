/*
 * Lifts the single-character AsciiLower to whole strings, and to case-blind equality and prefix
 * tests.
 */
#include "common/runtime/util/ascii.h"

namespace util {

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  // Folding changes no length, so strings of different sizes never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool StartsWithFoldAscii(std::string_view text, std::string_view prefix) {
  // The size check comes first, so substr never reaches past the end of text.
  return text.size() >= prefix.size() && EqualFoldAscii(text.substr(0, prefix.size()), prefix);
}

}  // namespace util
