/*
 * Converts parsed JSON values into C++ fields, reporting any mismatch as an error that names the
 * value's kind, a number's literal, the member path and the target type. Each Read function first
 * checks the kind with ExpectKind, then parses or copies the text. The integer readers reject
 * fractional or exponent literals and out-of-range results, and the double reader turns underflow
 * into a signed zero but overflow into an error. MatchField maps an object key to a declared
 * member, trying exact matches first.
 */
#include "common/runtime/json/reader.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "common/runtime/util/ascii.h"
#include "common/runtime/util/base64.h"

namespace json::reader_internal {

namespace {

std::string_view kindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Number: return "number";
    case Value::Kind::String: return "string";
    case Value::Kind::Array: return "array";
    case Value::Kind::Object: return "object";
  }
  // Reached only for a kind value outside the listed enumerators.
  return "value";
}

// "list[2].name"
std::string renderPath(const Path* path) {
  // The path is a linked list from leaf to root, so it is collected and walked in reverse; an
  // index adds "[i]" with no dot, and a key adds a dot only after earlier text.
  std::vector<const Path*> chain;
  for (const Path* p = path; p; p = p->parent) chain.push_back(p);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->isIndex) {
      out.push_back('[');
      out.append(std::to_string((*it)->index));
      out.push_back(']');
    } else {
      if (!out.empty()) out.push_back('.');
      out.append((*it)->key);
    }
  }
  return out;
}

bool isIntegerLiteral(std::string_view literal) {
  // Any decimal point or exponent rules out integer reading, so "1.0" and "1e2" fail even though
  // their values are whole.
  return literal.find_first_of(".eE") == std::string_view::npos;
}

// Whether a literal that from_chars found out of range is too large (rather
// than too small, which reads as zero). Only the sign of its decimal
// magnitude matters.
bool isTooLarge(std::string_view literal) {
  if (!literal.empty() && literal[0] == '-') literal.remove_prefix(1);
  std::size_t expAt = literal.find_first_of("eE");
  std::string_view mantissa = literal.substr(0, expAt);
  long long exponent = 0;
  if (expAt != std::string_view::npos) {
    std::string_view e = literal.substr(expAt + 1);
    bool negative = !e.empty() && e[0] == '-';
    if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
    for (char c : e) {
      // Capping at one billion keeps a huge exponent from overflowing long long; an exponent that
      // large already decides the result.
      exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    }
    if (negative) exponent = -exponent;
  }
  std::size_t dot = mantissa.find('.');
  if (dot == std::string_view::npos) dot = mantissa.size();
  // Skipping leading zeros and the point finds the first significant digit; if there is none, the
  // value is zero and cannot be too large.
  std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return false;
  // The magnitude is the power of ten of the first significant digit: "123.4" gives first 0 and
  // dot 3, so magnitude 2; "0.005" gives first 4 and dot 1, so magnitude -3. For "1e400", the
  // magnitude is 0 and the exponent is 400, so the sum is positive and the value is too large.
  long long magnitude = first < dot ? static_cast<long long>(dot - first) - 1 : -static_cast<long long>(first - dot);
  return magnitude + exponent > 0;
}

}  // namespace

exception::Error CannotRead(const Value& v, const Path* path, std::string_view type, std::string_view detail) {
  std::string message = "json: cannot read ";
  message.append(kindName(v.kind));
  if (v.kind == Value::Kind::Number) {
    // Long literals are cut to 64 bytes and marked with "...", so a huge number cannot bloat the
    // message.
    constexpr std::size_t kShown = 64;
    message.push_back(' ');
    message.append(v.raw.substr(0, kShown));
    if (v.raw.size() > kShown) message.append("...");
  }
  if (path) {
    message.append(" into \"").append(renderPath(path)).append("\"");
  } else {
    message.append(" into value");
  }
  message.append(" (").append(type).append(")");
  if (!detail.empty()) message.append(": ").append(detail);
  return exception::Error(std::move(message));
}

exception::Status ExpectKind(const Value& v, Value::Kind kind, std::string_view type, const Path* path) {
  if (v.kind != kind) return exception::Fail(CannotRead(v, path, type));
  return {};
}

exception::Status ReadBool(const Value& v, bool& out, const Path* path) {
  if (auto st = ExpectKind(v, Value::Kind::Bool, "bool", path); !st) return st;
  out = v.boolean;
  return {};
}

exception::Status ReadString(const Value& v, std::string& out, const Path* path, Context ctx) {
  if (auto st = ExpectKind(v, Value::Kind::String, "string", path); !st) return st;
  if (ctx.mayMove) {
    // Decode owns the (non-const) tree and reads each value once.
    out = std::move(const_cast<std::string&>(v.text));
  } else {
    out = v.text;
  }
  return {};
}

exception::Status ReadSigned(const Value& v, long long min, long long max, std::string_view type, long long& out,
                             const Path* path) {
  if (auto st = ExpectKind(v, Value::Kind::Number, type, path); !st) return st;
  const std::string& literal = v.text;
  long long n = 0;
  if (!isIntegerLiteral(literal)) return exception::Fail(CannotRead(v, path, type));
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), n);
  // An end short of the literal's end means trailing text; the min/max check narrows the result to
  // the target type's range.
  if (ec != std::errc() || end != literal.data() + literal.size() || n < min || n > max) {
    return exception::Fail(CannotRead(v, path, type));
  }
  out = n;
  return {};
}

exception::Status ReadUnsigned(const Value& v, unsigned long long max, std::string_view type,
                               unsigned long long& out, const Path* path) {
  if (auto st = ExpectKind(v, Value::Kind::Number, type, path); !st) return st;
  const std::string& literal = v.text;
  if (!isIntegerLiteral(literal)) return exception::Fail(CannotRead(v, path, type));
  // "-0" is accepted as zero; from_chars for an unsigned type rejects the minus sign, so every
  // other negative literal fails below.
  if (literal == "-0") {
    out = 0;
    return {};
  }
  unsigned long long n = 0;
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), n);
  if (ec != std::errc() || end != literal.data() + literal.size() || n > max) {
    return exception::Fail(CannotRead(v, path, type));
  }
  out = n;
  return {};
}

exception::Status ReadDouble(const Value& v, double& out, std::string_view type, const Path* path) {
  if (auto st = ExpectKind(v, Value::Kind::Number, type, path); !st) return st;
  const std::string& literal = v.text;
  double d = 0;
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), d);
  // On out_of_range, from_chars leaves d unset, so the literal decides: a too-large literal fails,
  // and a too-small one becomes zero carrying the literal's sign.
  if (ec == std::errc::result_out_of_range) {
    if (isTooLarge(literal)) return exception::Fail(CannotRead(v, path, type));
    d = literal[0] == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != literal.data() + literal.size() || !std::isfinite(d)) {
    return exception::Fail(CannotRead(v, path, type));
  }
  out = d;
  return {};
}

exception::Status ReadTime(const Value& v, util::Time& out, const Path* path) {
  if (auto st = ExpectKind(v, Value::Kind::String, "time", path); !st) return st;
  auto t = util::ParseRFC3339(v.text);
  // The parse error's message is kept as the detail text.
  if (!t) return exception::Fail(CannotRead(v, path, "time", t.error().message()));
  out = *t;
  return {};
}

exception::Status ReadBytes(const Value& v, Bytes& out, const Path* path) {
  // Bytes accept either Base64 text or an array of byte numbers.
  if (v.kind == Value::Kind::String) {
    auto bytes = util::DecodeBase64(v.text);
    if (!bytes) return exception::Fail(CannotRead(v, path, "bytes", bytes.error().message()));
    out.bytes = std::move(*bytes);
    return {};
  }
  if (v.kind != Value::Kind::Array) return exception::Fail(CannotRead(v, path, "bytes"));
  std::string bytes(v.items.size(), '\0');
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    // A null element leaves its byte zero, from the string's initial fill.
    if (v.items[i].kind == Value::Kind::Null) continue;
    // A Path node on the stack, chained to the caller's, lets errors name the element, such as
    // "data[3]".
    Path here{path, {}, i, true};
    unsigned long long b = 0;
    if (auto st = ReadUnsigned(v.items[i], 255, "uint8", b, &here); !st) return st;
    bytes[i] = static_cast<char>(b);
  }
  out.bytes = std::move(bytes);
  return {};
}

std::size_t MatchField(std::span<const std::string_view> keys, std::string_view key) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return i;
  }
  // The case-insensitive ASCII pass runs only when no key matches exactly, so an exact match wins
  // over an earlier folded one.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (util::EqualFoldAscii(keys[i], key)) return i;
  }
  // The all-ones size_t means that no member matched.
  return static_cast<std::size_t>(-1);
}

}  // namespace json::reader_internal
