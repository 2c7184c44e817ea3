// A JSON document parsed, written again, and parsed again.
//
// Strings that are not valid UTF-8 are kept as bytes when read and written
// with U+FFFD, so the first round may change them; from then on nothing
// changes: encode(decode(encode(s))) == encode(s), and the second parse
// equals the first one wherever the writer sees no difference. A number read
// as a double is written back as text that reads as the same double.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/runtime/json/reader.h"
#include "common/runtime/json/writer.h"
#include "fuzz/check.h"

namespace {

using Kind = json::Value::Kind;

void encode(std::string& out, const json::Value& v) {
  switch (v.kind) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += v.boolean ? "true" : "false"; return;
    case Kind::Number: out += v.text; return;
    case Kind::String: json::AppendString(out, v.text); return;
    case Kind::Array:
      out += '[';
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ',';
        encode(out, v.items[i]);
      }
      out += ']';
      return;
    case Kind::Object:
      out += '{';
      for (std::size_t i = 0; i < v.members.size(); ++i) {
        if (i) out += ',';
        json::AppendString(out, v.members[i].first);
        out += ':';
        encode(out, v.members[i].second);
      }
      out += '}';
      return;
  }
}

std::string encode(const json::Value& v) {
  std::string out;
  encode(out, v);
  return out;
}

std::string written(std::string_view text) {
  std::string out;
  json::AppendString(out, text);
  return out;
}

// Equal values; texts compared as the writer writes them when `exact` is
// false.
bool same(const json::Value& a, const json::Value& b, bool exact) {
  if (a.kind != b.kind || a.boolean != b.boolean) return false;
  if (a.kind == Kind::String) return exact ? a.text == b.text : written(a.text) == written(b.text);
  if (a.text != b.text || a.items.size() != b.items.size() || a.members.size() != b.members.size()) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!same(a.items[i], b.items[i], exact)) return false;
  }
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    const auto& [ka, va] = a.members[i];
    const auto& [kb, vb] = b.members[i];
    if ((exact ? ka != kb : written(ka) != written(kb)) || !same(va, vb, exact)) return false;
  }
  return true;
}

void checkNumbers(const json::Value& v) {
  for (const auto& item : v.items) checkNumbers(item);
  for (const auto& member : v.members) checkNumbers(member.second);
  if (v.kind != Kind::Number) return;
  double d = 0;
  if (!json::FromValue(v, d)) return;
  std::string text = json::Encode(d);
  if (!std::isfinite(d)) {
    FUZZ_CHECK(text == "null");
    return;
  }
  auto back = json::Parse(text, json::Trailing::WhitespaceOnly);
  FUZZ_CHECK(back.has_value() && back->kind == Kind::Number);
  double again = 1;
  FUZZ_CHECK(json::FromValue(*back, again).has_value());
  FUZZ_CHECK(std::memcmp(&d, &again, sizeof d) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::Text(data, size);
  auto first = json::Parse(input, json::Trailing::Ignore);
  auto strict = json::Parse(input, json::Trailing::WhitespaceOnly);
  // Whatever may follow the value, the value itself reads the same.
  if (strict) FUZZ_CHECK(first && same(*first, *strict, true));
  if (!first) return 0;
  // `raw` views the input: the value's own text from its first byte.
  FUZZ_CHECK(first->raw.data() >= input.data() && first->raw.data() + first->raw.size() <= input.data() + size);

  std::string once = encode(*first);
  auto second = json::Parse(once, json::Trailing::WhitespaceOnly);
  FUZZ_CHECK(second.has_value());
  FUZZ_CHECK(same(*first, *second, false));
  FUZZ_CHECK(second->raw == once);
  std::string twice = encode(*second);
  FUZZ_CHECK(twice == once);
  auto third = json::Parse(twice, json::Trailing::WhitespaceOnly);
  FUZZ_CHECK(third && same(*second, *third, true));
  checkNumbers(*first);
  return 0;
}
