#include "common/runtime/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "common/runtime/util/base64.h"
#include "common/runtime/util/memory.h"
#include "common/runtime/util/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace {

// Bytes that a string cannot carry as they are: control characters, the
// characters escaped for HTML safety, the quote and backslash, and every
// non-ASCII byte (which must be checked for valid UTF-8).
constexpr bool needsAttention(unsigned char c) {
  return c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
}

constexpr auto kAttention = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = needsAttention(static_cast<unsigned char>(c));
  return table;
}();

// Offset of the first byte at or after `from` that needs attention, or the size.
std::size_t findAttention(const unsigned char* p, std::size_t n, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  // A signed compare against 0x20 catches both control characters and every
  // byte from 0x80 up.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i less = _mm_set1_epi8('<');
  const __m128i greater = _mm_set1_epi8('>');
  const __m128i amp = _mm_set1_epi8('&');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, quote));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, backslash));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, less));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, greater));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, amp));
    if (int mask = _mm_movemask_epi8(hit)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && !kAttention[p[i]]) ++i;
  return i;
}

// Length of the well-formed UTF-8 sequence at p, or 0.
std::size_t utf8Length(const unsigned char* p, std::size_t avail) {
  return util::Utf8Length(std::string_view(reinterpret_cast<const char*>(p), avail));
}

void appendEscapedAscii(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    default: {
      char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(esc, 6);
    }
  }
}

bool isLineSeparator(const unsigned char* p) {
  return p[0] == 0xe2 && p[1] == 0x80 && (p[2] == 0xa8 || p[2] == 0xa9);
}

// The length of the escaped form of p[0, n), quotes left out; mirrors
// AppendString below.
std::size_t escapedSize(const unsigned char* p, std::size_t n) {
  std::size_t size = n;
  std::size_t i = 0;
  while ((i = findAttention(p, n, i)) < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      bool twoBytes = c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t';
      size += twoBytes ? 1 : 5;
      ++i;
      continue;
    }
    std::size_t len = utf8Length(p + i, n - i);
    if (len == 0) {
      size += 2;  // U+FFFD takes three bytes
      ++i;
    } else if (len == 3 && isLineSeparator(p + i)) {
      size += 3;
      i += 3;
    } else {
      i += len;
    }
  }
  return size;
}

// Texts from this length on are measured before they are escaped.
constexpr std::size_t kMeasureFrom = std::size_t{64} << 10;
// Room left after a measured text for the rest of the record.
constexpr std::size_t kRoomAfterLongText = std::size_t{64} << 10;

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  if (n >= kMeasureFrom) {
    // A long text (a script's whole output) must not make the string grow
    // while it is escaped, nor when the members after it are added: each
    // growth copies everything so far into new, fresh pages.
    out.reserve(out.size() + escapedSize(p, n) + 2 + kRoomAfterLongText);
    util::PreferHugePages(out.data() + out.size(), out.capacity() - out.size());
  } else {
    out.reserve(out.size() + n + 2);
  }
  out.push_back('"');
  std::size_t runStart = 0;
  std::size_t i = 0;
  auto flush = [&] { out.append(s.data() + runStart, i - runStart); };
  while ((i = findAttention(p, n, i)) < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      flush();
      appendEscapedAscii(out, c);
      runStart = ++i;
      continue;
    }
    std::size_t len = utf8Length(p + i, n - i);
    if (len == 0) {
      flush();
      out.append("\xef\xbf\xbd");
      runStart = ++i;
    } else if (len == 3 && isLineSeparator(p + i)) {
      // Line and paragraph separators end a line in JavaScript source.
      flush();
      out.append(p[i + 2] == 0xa8 ? "\\u2028" : "\\u2029");
      runStart = i += 3;
    } else {
      i += len;  // valid UTF-8 stays in the run
    }
  }
  flush();
  out.push_back('"');
}

namespace writer_internal {

void AppendSigned(std::string& out, long long value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendUnsigned(std::string& out, unsigned long long value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // Plain decimals for everyday magnitudes, exponent form only for the very
  // small and very large, with the exponent's leading zeros dropped (1e-7).
  char buf[64];
  double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    std::size_t e = text.find('e');
    std::size_t digits = e + 2;  // after "e+" or "e-"
    std::size_t firstNonZero = digits;
    while (firstNonZero + 1 < text.size() && text[firstNonZero] == '0') ++firstNonZero;
    out.append(text.substr(0, digits));
    out.append(text.substr(firstNonZero));
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

void AppendTime(std::string& out, const util::Time& value) {
  out.push_back('"');
  util::AppendRFC3339(out, value);
  out.push_back('"');
}

void AppendBytes(std::string& out, const Bytes& value) {
  out.push_back('"');
  util::AppendBase64(out, value.bytes);
  out.push_back('"');
}

}  // namespace writer_internal

}  // namespace json
