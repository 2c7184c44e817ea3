/*
 * Quotes text for error messages, copying at most the first 100 bytes between double quotes.
 * Quote, backslash, CR, LF and tab get named escapes; other control bytes, DEL and bytes at or
 * above 0x80 become two lowercase hex digits, so 0xC3 gives "\xc3".
 */
#include "common/plugin/protocol/http/quote.h"

namespace http {

std::string Quote(std::string_view text) {
  constexpr std::size_t kMaxShown = 100;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kMaxShown; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\r': out.append("\\r"); break;
      case '\n': out.append("\\n"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          out.append("\\x");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  // The marker is added only when bytes were dropped, so text of exactly 100 bytes shows whole
  // with no "...".
  if (text.size() > kMaxShown) out.append("...");
  out.push_back('"');
  return out;
}

}  // namespace http
