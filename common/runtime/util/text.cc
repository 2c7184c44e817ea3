/*
 * Trims Unicode white space from both ends of a UTF-8 string by matching bytes. ASCII blanks are
 * dropped one byte at a time. The multi-byte spaces are matched by their exact two- or three-byte
 * encodings, so any other or invalid byte stops the trim. The in-place form takes the offsets of
 * the trimmed view and erases the string's tail and head around them.
 */
#include "common/runtime/util/text.h"

namespace util {

namespace {

bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of the multi-byte white space character starting at s[i], or 0.
std::size_t spaceAt(std::string_view s, std::size_t i) {
  // Reads s[i+k] as unsigned so the comparisons with 0xC2 and the like work; each test checks
  // `left` first, so no read goes past the end.
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  std::size_t left = s.size() - i;
  if (left >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (left >= 3 && b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  // The third byte must lie in 0x80..0x8A or be 0xA8, 0xA9 or 0xAF; the lower bound rejects bytes
  // below 0x80, which cannot be a continuation byte.
  if (left >= 3 && b(0) == 0xE2 && b(1) == 0x80 &&
      (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF) && b(2) >= 0x80)
    return 3;  // U+2000-U+200A, U+2028, U+2029, U+202F
  if (left >= 3 && b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (left >= 3 && b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the white space character that ends at s[end-1], or 0.
std::size_t spaceBefore(std::string_view s, std::size_t end) {
  // A two-byte space ending at `end` starts with 0xC2, while the byte two before the end of a
  // three-byte space is a continuation byte, so trying length 2 first never misreads a three-byte
  // space.
  for (std::size_t len : {2u, 3u}) {
    if (end >= len && spaceAt(s, end - len) == len) return len;
  }
  return 0;
}

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    if (isAsciiSpace(static_cast<unsigned char>(s[begin]))) {
      ++begin;
    } else if (std::size_t n = spaceAt(s, begin)) {
      begin += n;
    } else {
      break;
    }
  }
  std::size_t end = s.size();
  while (end > begin) {
    if (isAsciiSpace(static_cast<unsigned char>(s[end - 1]))) {
      --end;
    } else if (std::size_t n = spaceBefore(s.substr(begin), end - begin)) {
      end -= n;
    } else {
      break;
    }
  }
  return s.substr(begin, end - begin);
}

void TrimSpaceInPlace(std::string& s) {
  std::string_view kept = TrimSpace(s);
  // `kept` points into `s`, so its distance from s.data() is the number of leading bytes to drop.
  std::size_t begin = static_cast<std::size_t>(kept.data() - s.data());
  std::size_t size = kept.size();
  // The tail is erased first, so `begin` still marks the same place and the head erase moves only
  // the kept bytes.
  s.erase(begin + size);
  s.erase(0, begin);
}

}  // namespace util
