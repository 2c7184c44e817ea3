/*
 * Classifies and rewrites HTTP header text: IsToken checks every byte against the token character
 * set, and CanonicalHeaderKey recases a name one byte at a time, so its length never changes.
 */
#include "common/plugin/protocol/http/token.h"

#include "common/runtime/util/ascii.h"

namespace http {

namespace {

bool isTokenChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = upper ? util::AsciiUpper(c) : util::AsciiLower(c);
    // The case of the next byte is chosen from the byte just written, so each letter after any "-"
    // is upper-cased; "a--b" gives "A--B".
    upper = c == '-';
  }
  return out;
}

}  // namespace http
