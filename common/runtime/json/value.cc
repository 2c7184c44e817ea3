#include "common/runtime/json/value.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/runtime/util/memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

namespace {

// Deep enough for any real document, shallow enough that destroying the
// parsed tree (which recurses) stays far from the stack limit.
constexpr std::size_t kMaxDepth = 10000;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes that end a run of plain string content: the closing quote, an escape,
// or a control character (which must be escaped).
bool endsRun(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// Offset of the first byte at or after `from` that ends a run, or the size.
std::size_t findRunEnd(std::string_view s, std::size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1f);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                               _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
    if (int mask = _mm_movemask_epi8(hit)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && !endsRun(p[i])) ++i;
  return i;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    char b[2] = {static_cast<char>(0xc0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3f))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    char b[3] = {static_cast<char>(0xe0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3f)),
                 static_cast<char>(0x80 | (cp & 0x3f))};
    out.append(b, 3);
  } else {
    char b[4] = {static_cast<char>(0xf0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3f)),
                 static_cast<char>(0x80 | ((cp >> 6) & 0x3f)), static_cast<char>(0x80 | (cp & 0x3f))};
    out.append(b, 4);
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A character as error texts show it: printable ASCII as itself, the rest as
// a hex escape.
std::string quoteChar(char c) {
  auto u = static_cast<unsigned char>(c);
  if (c == '\'') return "'\\''";
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("'\\x") + kHex[u >> 4] + kHex[u & 15] + "'";
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}
  // A parser that may give the pages of `text` it has read past back to the
  // system; the text is spent afterwards.
  explicit Parser(std::string& text) : s_(text), spendable_(text.data()) {}

  exception::Result<Value> parse(Trailing trailing) {
    Value root;
    if (!parseDocument(root)) return exception::Fail(error_);
    if (trailing == Trailing::WhitespaceOnly) {
      skipSpace();
      if (pos_ < s_.size()) {
        failAt("after top-level value");
        return exception::Fail(error_);
      }
    }
    return root;
  }

 private:
  // An array or object under construction, with the key of the member whose
  // value is being parsed.
  struct Frame {
    Value value;
    std::string key;
    std::size_t start;
  };

  // Iterative, so nesting costs heap, not stack.
  bool parseDocument(Value& root) {
    while (true) {
      Value leaf;
      bool opened = false;
      if (!beginValue(leaf, opened)) return false;
      if (opened) continue;  // the container's first value comes next
      bool done = false;
      if (!endValue(std::move(leaf), root, done)) return false;
      if (done) return true;
    }
  }

  // Parses a scalar or an empty container into `leaf`, or opens a container
  // (and reads an object's first key) and sets `opened`.
  bool beginValue(Value& leaf, bool& opened) {
    skipSpace();
    if (pos_ == s_.size()) return failEnd();
    char c = s_[pos_];
    if (c != '{' && c != '[') return parseScalar(leaf);
    if (!open(c)) return false;
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == (c == '{' ? '}' : ']')) {
      ++pos_;
      leaf = closeTop();
      return true;
    }
    opened = true;
    return c == '[' || parseKey();
  }

  // Hands a finished value to its parent; closing brackets may finish several
  // levels at once. Sets `done` when the top-level value is complete.
  bool endValue(Value leaf, Value& root, bool& done) {
    while (true) {
      if (stack_.empty()) {
        root = std::move(leaf);
        done = true;
        return true;
      }
      Frame& top = stack_.back();
      bool isArray = top.value.kind == Value::Kind::Array;
      if (isArray) {
        top.value.items.push_back(std::move(leaf));
      } else {
        top.value.members.emplace_back(std::move(top.key), std::move(leaf));
      }
      skipSpace();
      if (pos_ == s_.size()) return failEnd();
      char next = s_[pos_];
      if (next == ',') {
        ++pos_;
        return isArray || parseKey();
      }
      if (next != (isArray ? ']' : '}')) {
        return failAt(isArray ? "after array element" : "after object key:value pair");
      }
      ++pos_;
      leaf = closeTop();
    }
  }

  bool open(char c) {
    if (stack_.size() >= kMaxDepth) {
      return fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels at offset " + std::to_string(pos_));
    }
    Frame frame;
    frame.value.kind = c == '{' ? Value::Kind::Object : Value::Kind::Array;
    frame.start = pos_++;
    stack_.push_back(std::move(frame));
    return true;
  }

  Value closeTop() {
    Value v = std::move(stack_.back().value);
    v.raw = s_.substr(stack_.back().start, pos_ - stack_.back().start);
    stack_.pop_back();
    return v;
  }

  // Reads `"key"` and the colon after it into the top frame.
  bool parseKey() {
    skipSpace();
    if (pos_ == s_.size()) return failEnd();
    if (s_[pos_] != '"') return failAt("looking for beginning of object key string");
    std::string& key = stack_.back().key;
    key.clear();  // the previous key was moved out
    if (!parseString(key)) return false;
    skipSpace();
    if (pos_ == s_.size()) return failEnd();
    if (s_[pos_] != ':') return failAt("after object key");
    ++pos_;
    return true;
  }

  bool parseScalar(Value& v) {
    std::size_t start = pos_;
    char c = s_[pos_];
    bool ok;
    if (c == '"') {
      v.kind = Value::Kind::String;
      ok = parseString(v.text);
    } else if (c == '-' || isDigit(c)) {
      v.kind = Value::Kind::Number;
      ok = parseNumber();
      if (ok) v.text.assign(s_.substr(start, pos_ - start));
    } else if (c == 't') {
      v.kind = Value::Kind::Bool;
      v.boolean = true;
      ok = parseLiteral("true");
    } else if (c == 'f') {
      v.kind = Value::Kind::Bool;
      ok = parseLiteral("false");
    } else if (c == 'n') {
      ok = parseLiteral("null");
    } else {
      return failAt("looking for beginning of value");
    }
    v.raw = s_.substr(start, pos_ - start);
    return ok;
  }

  bool parseLiteral(std::string_view word) {
    for (std::size_t k = 0; k < word.size(); ++k, ++pos_) {
      if (pos_ == s_.size()) return failEnd();
      if (s_[pos_] != word[k]) {
        return failAt("in literal " + std::string(word) + " (expecting " + quoteChar(word[k]) + ")");
      }
    }
    return true;
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  bool parseNumber() {
    if (s_[pos_] == '-') ++pos_;
    if (pos_ == s_.size()) return failEnd();
    if (s_[pos_] == '0') {
      ++pos_;
    } else if (isDigit(s_[pos_])) {
      skipDigits();
    } else {
      return failAt("in numeric literal");
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (pos_ == s_.size()) return failEnd();
      if (!isDigit(s_[pos_])) return failAt("after decimal point in numeric literal");
      skipDigits();
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (pos_ == s_.size()) return failEnd();
      if (!isDigit(s_[pos_])) return failAt("in exponent of numeric literal");
      skipDigits();
    }
    return true;
  }

  void skipDigits() {
    while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
  }

  // Decodes the string literal at pos_ into `out`. Bytes that are not valid
  // UTF-8 are kept as they are.
  bool parseString(std::string& out) {
    // Only the literal's own bytes are given back: the raw text of the values
    // before it stays readable.
    released_ = std::max(released_, pos_);
    ++pos_;
    out.reserve(out.size() + literalSpan());
    util::PreferHugePages(out.data() + out.size(), out.capacity() - out.size());
    while (true) {
      std::size_t end = findRunEnd(s_, pos_);
      out.append(s_.data() + pos_, end - pos_);
      pos_ = end;
      spend();
      if (pos_ == s_.size()) return failEnd();
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return failAt("in string literal");
      if (!parseEscape(out)) return false;
    }
  }

  // Bytes from pos_ to the closing quote (or to whatever stops the scan). The
  // decoded text is never longer, so one reservation spares a big string the
  // copies of repeated growth.
  std::size_t literalSpan() const {
    std::size_t i = pos_;
    while (true) {
      i = findRunEnd(s_, i);
      if (i + 1 >= s_.size() || s_[i] != '\\') break;
      i += 2;
    }
    return i - pos_;
  }

  bool parseEscape(std::string& out) {
    ++pos_;
    if (pos_ == s_.size()) return failEnd();
    char c = s_[pos_++];
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default:
        --pos_;
        return failAt("in string escape code");
    }
    std::uint32_t cp;
    if (!parseHex4(cp)) return false;
    if (cp >= 0xd800 && cp < 0xdc00) {
      // A high surrogate counts only with a low one right behind it.
      std::uint32_t low = 0;
      if (s_.substr(pos_, 2) == "\\u") {
        std::size_t save = pos_;
        pos_ += 2;
        if (!parseHex4(low)) return false;
        if (low >= 0xdc00 && low < 0xe000) {
          appendUtf8(out, 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00));
          return true;
        }
        pos_ = save;
      }
      cp = 0xfffd;
    } else if (cp >= 0xdc00 && cp < 0xe000) {
      cp = 0xfffd;
    }
    appendUtf8(out, cp);
    return true;
  }

  bool parseHex4(std::uint32_t& cp) {
    cp = 0;
    for (int k = 0; k < 4; ++k, ++pos_) {
      if (pos_ == s_.size()) return failEnd();
      int h = hexValue(s_[pos_]);
      if (h < 0) return failAt("in \\u hexadecimal character escape");
      cp = (cp << 4) | static_cast<std::uint32_t>(h);
    }
    return true;
  }

  void skipSpace() {
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  bool failEnd() { return fail("unexpected end of JSON input"); }
  bool failAt(const std::string& context) {
    return fail("invalid character " + quoteChar(s_[pos_]) + " " + context + " at offset " + std::to_string(pos_));
  }

  // A long string is copied out of the text while it is read; giving the read
  // part back as it goes keeps the two from being held whole at once.
  void spend() {
    constexpr std::size_t kStep = std::size_t{4} << 20;
    if (spendable_ == nullptr || pos_ - released_ < kStep) return;
    util::ReleasePages(spendable_ + released_, pos_ - released_);
    released_ = pos_;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  char* spendable_ = nullptr;
  std::size_t released_ = 0;
  std::vector<Frame> stack_;
  std::string error_;
};

}  // namespace

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

exception::Result<Value> Parse(std::string_view text, Trailing trailing) {
  return Parser(text).parse(trailing);
}

exception::Result<Value> ParseSpending(std::string& text, Trailing trailing) {
  return Parser(text).parse(trailing);
}

}  // namespace json
