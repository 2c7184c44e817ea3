#include "common/runtime/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// The escaped form of each ASCII byte: the byte itself, a two-character
// escape or \u00XX. One lookup per byte keeps text dense with escapes (a
// stream of short lines) fast.
struct Escape {
  std::uint8_t size;
  char text[7];
};

constexpr auto kAsciiEscapes = [] {
  constexpr char kHex[] = "0123456789abcdef";
  std::array<Escape, 128> table{};
  for (int c = 0; c < 128; ++c) {
    Escape& e = table[c];
    char shortForm = c == '"' ? '"' : c == '\\' ? '\\' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : 0;
    if (shortForm != 0) {
      e.size = 2;
      e.text[0] = '\\';
      e.text[1] = shortForm;
    } else if (needsAttention(static_cast<unsigned char>(c))) {
      e.size = 6;
      const char text[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      for (int k = 0; k < 6; ++k) e.text[k] = text[k];
    } else {
      e.size = 1;
      e.text[0] = static_cast<char>(c);
    }
  }
  return table;
}();

// Past this many plain bytes in a row the vector scan takes over again.
constexpr int kPlainRunForScan = 8;
// An escape is copied with a fixed six-byte move; the output needs this much
// room past its last byte.
constexpr std::size_t kSlack = 8;
// At most six output bytes per input byte (a control character), and a
// character may run three bytes past the end of a piece.
constexpr std::size_t worstCase(std::size_t n) { return 6 * (n + 3) + kSlack; }

bool isLineSeparator(const unsigned char* p) {
  return p[0] == 0xe2 && p[1] == 0x80 && (p[2] == 0xa8 || p[2] == 0xa9);
}

// Output policies of the scan below: one writes, one only counts.
struct Writing {
  char* dst;
  void copy(const void* src, std::size_t n) {
    std::memcpy(dst, src, n);
    dst += n;
  }
  void escape(const Escape& e) {
    std::memcpy(dst, e.text, 6);
    dst += e.size;
  }
};

struct Counting {
  std::size_t size = 0;
  void copy(const void*, std::size_t n) { size += n; }
  void escape(const Escape& e) { size += e.size; }
};

// Escapes p[i, stop) into `out`, quotes left out; a character that starts
// before `stop` is taken whole (it may end up to three bytes past it; `n` is
// the end of the whole text). Returns where it stopped.
template <class Out>
std::size_t escapeRange(Out& out, const unsigned char* p, std::size_t n, std::size_t i, std::size_t stop) {
  while (i < stop) {
    std::size_t run = findAttention(p, stop, i);
    out.copy(p + i, run - i);
    i = run;
    int plain = 0;
    while (i < stop && plain < kPlainRunForScan) {
      unsigned char c = p[i];
      if (c < 0x80) {
        const Escape& e = kAsciiEscapes[c];
        out.escape(e);
        plain = e.size == 1 ? plain + 1 : 0;
        ++i;
        continue;
      }
      plain = 0;
      std::size_t len = utf8Length(p + i, n - i);
      if (len == 0) {
        out.copy("\xef\xbf\xbd", 3);
        ++i;
      } else if (len == 3 && isLineSeparator(p + i)) {
        // Line and paragraph separators end a line in JavaScript source.
        out.copy(p[i + 2] == 0xa8 ? "\\u2028" : "\\u2029", 6);
        i += 3;
      } else {
        out.copy(p + i, len);  // valid UTF-8 stays as it is
        i += len;
      }
    }
  }
  return i;
}

// Escapes text[from, stop) behind the end of `out`, quotes as asked; returns
// where the escaping stopped. `room` bounds the escaped size.
std::size_t appendEscaped(std::string& out, std::string_view text, std::size_t from, std::size_t stop,
                          std::size_t room, bool quotes) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t end = from;
  std::size_t old = out.size();
  out.resize_and_overwrite(old + room + 2 + kSlack, [&](char* buf, std::size_t) {
    Writing w{buf + old};
    if (quotes) *w.dst++ = '"';
    end = escapeRange(w, p, text.size(), from, stop);
    if (quotes) *w.dst++ = '"';
    return static_cast<std::size_t>(w.dst - buf);
  });
  return end;
}

// Texts from this length on are measured before they are escaped.
constexpr std::size_t kMeasureFrom = std::size_t{64} << 10;
// Room left after a measured text for the rest of the record.
constexpr std::size_t kRoomAfterLongText = std::size_t{64} << 10;

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t room = worstCase(n);
  if (n >= kMeasureFrom) {
    // A long text (a script's whole output) must not make the string grow
    // while it is escaped, nor when the members after it are added: each
    // growth copies everything so far into new, fresh pages.
    Counting measured;
    escapeRange(measured, p, n, 0, n);
    room = measured.size;
    out.reserve(out.size() + room + 2 + kSlack + kRoomAfterLongText);
    util::PreferHugePages(out.data() + out.size(), out.capacity() - out.size());
  }
  appendEscaped(out, s, 0, n, room, true);
}

std::size_t AppendStringPiece(std::string& out, std::string_view text, std::size_t from, std::size_t count) {
  if (from >= text.size()) return text.size();
  std::size_t stop = from + std::min(count, text.size() - from);
  return appendEscaped(out, text, from, stop, worstCase(stop - from), false);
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
