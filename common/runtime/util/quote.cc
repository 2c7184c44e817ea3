/*
 * Renders bytes as a one-line double-quoted literal. Each byte gets, in this order of precedence,
 * a short escape, a \xhh escape, a backslash before a quote or backslash, or itself.
 */
#include "common/runtime/util/quote.h"

namespace util {

namespace {

const char* ShortEscape(unsigned char c) {
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
  }
}

}  // namespace

std::string Quote(std::string_view text, const QuoteStyle& style) {
  static constexpr char kHex[] = "0123456789abcdef";
  // substr clamps maxShown to the text's size, so npos shows everything.
  std::string_view shown = text.substr(0, style.maxShown);
  std::string out;
  // Room for two quotes and the three dots of a cut.
  out.reserve(shown.size() + 5);
  out.push_back('"');
  for (unsigned char c : shown) {
    if (const char* esc = style.shortEscapes ? ShortEscape(c) : nullptr) {
      out.append(esc);
      continue;
    }
    bool hex = c < ' ' || (c == 0x7f && style.escapeDelete) || (c >= 0x80 && !style.keepHighBytes);
    if (hex) {
      out.append("\\x");
      // High nibble, then low: 0xC3 becomes "\xc3".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
      continue;
    }
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(static_cast<char>(c));
  }
  if (shown.size() < text.size()) out.append("...");
  out.push_back('"');
  return out;
}

}  // namespace util
