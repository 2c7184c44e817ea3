#include "common/runtime/util/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/runtime/util/memory.h"

namespace util {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> makeDecodeMap() {
  std::array<std::uint8_t, 256> map{};
  for (auto& v : map) v = kInvalid;
  for (int i = 0; i < 64; ++i) map[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return map;
}
constexpr auto kDecodeMap = makeDecodeMap();

// One table per position in a group, each holding the sextet already shifted
// into place, so a group costs four loads and three ORs. A byte outside the
// alphabet sets bit 24, which no valid group can reach.
constexpr std::uint32_t kBad = 1u << 24;
constexpr std::array<std::uint32_t, 256> makeShifted(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = kDecodeMap[c] == kInvalid ? kBad : static_cast<std::uint32_t>(kDecodeMap[c]) << shift;
  }
  return table;
}
constexpr auto kShift18 = makeShifted(18);
constexpr auto kShift12 = makeShifted(12);
constexpr auto kShift6 = makeShifted(6);
constexpr auto kShift0 = makeShifted(0);

// Two output characters for each 12-bit value.
constexpr std::array<std::array<char, 2>, 4096> makePairs() {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (int i = 0; i < 4096; ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return pairs;
}
constexpr auto kPairs = makePairs();

std::size_t encodedSize(std::size_t n) { return (n + 2) / 3 * 4; }

void encodeInto(char* out, const unsigned char* in, std::size_t n) {
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(out, kPairs[v >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[v & 0xfff].data(), 2);
    out += 4;
  }
  std::size_t rest = n - i;
  if (rest == 0) return;
  std::uint32_t v = std::uint32_t{in[i]} << 16;
  if (rest == 2) v |= std::uint32_t{in[i + 1]} << 8;
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
}

std::unexpected<exception::Error> illegalAt(std::size_t offset) {
  std::string message = "illegal base64 data at input byte ";
  message.append(std::to_string(offset));
  return exception::Fail(message);
}

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

bool hasLineBreak(std::string_view text) {
  return std::memchr(text.data(), '\n', text.size()) || std::memchr(text.data(), '\r', text.size());
}

std::string withoutLineBreaks(std::string_view text) {
  std::string out;
  out.resize_and_overwrite(text.size(), [&](char* dst, std::size_t) {
    char* start = dst;
    for (char c : text) {
      *dst = c;
      dst += !isLineBreak(c);
    }
    return static_cast<std::size_t>(dst - start);
  });
  return out;
}

// Decodes the whole groups of in[0, n) (n a multiple of 4, ending in
// `padding` "=") into dst; false when a byte lies outside the alphabet. dst
// may be `in` itself: each group is read before its bytes land behind it.
bool decodeGroups(const unsigned char* in, std::size_t n, std::size_t padding, char* dst) {
  std::size_t full = padding ? n - 4 : n;
  std::uint32_t bad = 0;
  std::size_t i = 0;
  for (; i < full; i += 4) {
    std::uint32_t v = kShift18[in[i]] | kShift12[in[i + 1]] | kShift6[in[i + 2]] | kShift0[in[i + 3]];
    bad |= v;
    dst[0] = static_cast<char>(v >> 16);
    dst[1] = static_cast<char>(v >> 8);
    dst[2] = static_cast<char>(v);
    dst += 3;
  }
  if (padding) {
    std::uint32_t v = kShift18[in[i]] | kShift12[in[i + 1]];
    if (padding == 1) v |= kShift6[in[i + 2]];
    bad |= v;
    dst[0] = static_cast<char>(v >> 16);
    if (padding == 1) dst[1] = static_cast<char>(v >> 8);
  }
  return (bad & kBad) == 0;
}

std::size_t paddingOf(std::string_view text) {
  std::size_t n = text.size();
  if (n < 2 || text[n - 1] != '=') return 0;
  return text[n - 2] == '=' ? 2 : 1;
}

// Text without line breaks only: whole groups, valid padding. Returns false
// (leaving `out` unspecified) when anything is off; the careful decoder then
// finds the error.
bool decodeFast(std::string_view text, std::string& out) {
  std::size_t n = text.size();
  if (n % 4 != 0) return false;
  std::size_t padding = paddingOf(text);
  std::size_t size = n / 4 * 3 - padding;
  bool ok = true;
  out.resize_and_overwrite(size, [&](char* dst, std::size_t) {
    ok = decodeGroups(reinterpret_cast<const unsigned char*>(text.data()), n, padding, dst);
    return size;
  });
  return ok;
}

// Decodes byte by byte, skipping line breaks, and names the offending offset
// of the original text as the standard decoder does: a bad byte; for "=" not
// followed by its second "=", the byte before the one that should have been
// "=" (the first "=" when nothing lies between); for a group the text ends
// in, the end less the characters the group holds (skipped line breaks
// count). Offsets count from `base`: `text` may be the rest of a longer text
// whose plain groups before it are decoded already.
exception::Result<std::string> decodeCareful(std::string_view text, std::size_t base) {
  auto illegalAt = [base](std::size_t offset) { return util::illegalAt(base + offset); };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::size_t i = 0;
  std::size_t n = text.size();
  auto skipLineBreaks = [&] {
    while (i < n && isLineBreak(text[i])) ++i;
  };
  while (true) {
    std::uint8_t sextets[4];
    int have = 0;
    bool padded = false;
    while (have < 4) {
      skipLineBreaks();
      if (i == n) {
        if (have == 0) return out;
        return illegalAt(i - static_cast<std::size_t>(have));
      }
      char c = text[i];
      std::uint8_t v = kDecodeMap[static_cast<unsigned char>(c)];
      if (v != kInvalid) {
        sextets[have++] = v;
        ++i;
        continue;
      }
      if (c != '=' || have < 2) return illegalAt(i);
      // Padding: "==" after two sextets, "=" after three, then the end.
      ++i;
      if (have == 2) {
        skipLineBreaks();
        if (i == n) return illegalAt(n);
        // The byte before the one that should have been "=".
        if (text[i] != '=') return illegalAt(i - 1);
        ++i;
      }
      skipLineBreaks();
      if (i < n) return illegalAt(i);
      padded = true;
      break;
    }
    std::uint32_t v = (std::uint32_t{sextets[0]} << 18) | (std::uint32_t{sextets[1]} << 12);
    if (have > 2) v |= std::uint32_t{sextets[2]} << 6;
    if (have > 3) v |= sextets[3];
    out.push_back(static_cast<char>(v >> 16));
    if (have > 2) out.push_back(static_cast<char>(v >> 8));
    if (have > 3) out.push_back(static_cast<char>(v));
    if (padded) return out;
  }
}

// DecodeBase64 of `text`, which starts `base` bytes into the text as given.
exception::Result<std::string> decodeFrom(std::string_view text, std::size_t base) {
  std::string out;
  if (!hasLineBreak(text)) {
    if (decodeFast(text, out)) return out;
  } else if (decodeFast(withoutLineBreaks(text), out)) {
    return out;
  }
  // Error offsets refer to the text as given, line breaks included.
  return decodeCareful(text, base);
}

// Whether every byte of `text` is in the alphabet.
bool inAlphabet(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < text.size(); ++i) bad |= kShift0[in[i]];
  return (bad & kBad) == 0;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  AppendBase64(out, bytes);
  return out;
}

void AppendBase64(std::string& out, std::string_view bytes) {
  std::size_t old = out.size();
  std::size_t size = old + encodedSize(bytes.size());
  out.resize_and_overwrite(size, [&](char* dst, std::size_t) {
    encodeInto(dst + old, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return size;
  });
}

exception::Result<std::string> DecodeBase64(std::string_view text) { return decodeFrom(text, 0); }

exception::Status DecodeBase64InPlace(std::string& text) {
  // Piece by piece, so that the text is read from memory once: a piece is
  // checked while it sits in the cache, then decoded behind the reading
  // position (three bytes written for four read). The text from the first
  // piece that is not plain groups (a line break, an error, a short end)
  // onward is thus untouched and goes the careful way.
  constexpr std::size_t kPiece = 64 * 1024;  // whole groups
  const std::size_t n = text.size();
  std::size_t read = 0, written = 0;
  while (read < n) {
    std::string_view piece(text.data() + read, std::min(kPiece, n - read));
    std::size_t padding = read + piece.size() == n ? paddingOf(piece) : 0;
    if (piece.size() % 4 != 0 || !inAlphabet(piece.substr(0, piece.size() - padding))) break;
    decodeGroups(reinterpret_cast<const unsigned char*>(piece.data()), piece.size(), padding, text.data() + written);
    written += piece.size() / 4 * 3 - padding;
    read += piece.size();
  }
  if (read < n) {
    auto rest = decodeFrom(std::string_view(text).substr(read), read);
    if (!rest) return std::unexpected(std::move(rest.error()));
    text.resize(written);
    text.append(*rest);
    return {};
  }
  text.resize(written);
  // The text's last quarter is spent; its pages need not wait for the string.
  ReleasePages(text.data() + written, text.capacity() - written);
  return {};
}

}  // namespace util
