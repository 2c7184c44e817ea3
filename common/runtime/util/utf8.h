#pragma once

// UTF-8 sequences as the encoders and text functions above see them.

#include <cstddef>
#include <string_view>

namespace util {

constexpr bool IsUtf8Continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// Length of the well-formed UTF-8 sequence that starts `s` (1 for ASCII), or
// 0 when `s` is empty or starts with no well-formed sequence. Overlong forms,
// UTF-16 surrogates and code points above U+10FFFF are not well formed.
// Inline: the JSON writer calls it for every non-ASCII character.
inline std::size_t Utf8Length(std::string_view s) {
  if (s.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return s.size() >= 2 && IsUtf8Continuation(byte(1)) ? 2 : 0;
  unsigned char lo = 0x80, hi = 0xbf;
  std::size_t length;
  if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) lo = 0xa0;
    if (lead == 0xed) hi = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) lo = 0x90;
    if (lead == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (s.size() < length || byte(1) < lo || byte(1) > hi) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!IsUtf8Continuation(byte(k))) return 0;
  }
  return length;
}

}  // namespace util
