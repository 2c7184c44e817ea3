/*
 * Tests for the JSON parser, run only through the public Parse entry point. They cover the kind,
 * decoded text and raw view of scalars and nested values, string escapes including surrogate
 * handling, exact error texts with byte offsets, rejection of malformed input, both trailing-text
 * policies, the nesting limit, a multi-megabyte string, and truncated or randomly corrupted
 * documents. Each test builds its own inputs, so the tests share no state and may run in any
 * order.
 */
#include "common/runtime/json/value.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace json {
namespace {

using Kind = Value::Kind;

// Records a failure together with the parser's message, then still returns a default Null Value,
// so the caller's checks go on and fail instead of dereferencing an empty result.
Value mustParse(std::string_view text, Trailing trailing = Trailing::WhitespaceOnly) {
  auto v = Parse(text, trailing);
  EXPECT_TRUE(v) << text << ": " << (v ? "" : v.error().message());
  return v ? std::move(*v) : Value{};
}

TEST(Parse, ScalarsKeepTheirRawText) {
  struct Case {
    std::string text;
    Kind kind;
    std::string decoded;  // String: decoded text; Number: the literal
    std::string raw;
  };
  // Surrounding white space never enters raw, raw keeps an escape as written while text holds it
  // decoded, and a twenty-digit integer survives because a number is kept as its literal and never
  // converted.
  const Case cases[] = {
      {"  \"a\\\"b\"  ", Kind::String, "a\"b", "\"a\\\"b\""},
      {"\"\"", Kind::String, "", "\"\""},
      {"0", Kind::Number, "0", "0"},
      {"-0", Kind::Number, "-0", "-0"},
      {"\t12.5e-3\n", Kind::Number, "12.5e-3", "12.5e-3"},
      {"1E+2", Kind::Number, "1E+2", "1E+2"},
      {"-98765432109876543210", Kind::Number, "-98765432109876543210", "-98765432109876543210"},
      {"true", Kind::Bool, "", "true"},
      {"false", Kind::Bool, "", "false"},
      {" null ", Kind::Null, "", "null"},
  };
  for (const auto& c : cases) {
    Value v = mustParse(c.text);
    EXPECT_EQ(v.kind, c.kind) << c.text;
    EXPECT_EQ(v.text, c.decoded) << c.text;
    EXPECT_EQ(v.raw, c.raw) << c.text;
  }
  // Only the 't' branch sets boolean; for false the field keeps its default.
  EXPECT_TRUE(mustParse("true").boolean);
  EXPECT_FALSE(mustParse("false").boolean);
}

TEST(Parse, NestedValuesInDocumentOrderWithExactRaw) {
  std::string text = R"( { "b\u0061" : [ 1 , {"x" : "y"} ,[]] , "a":{ }, "a":null } )";
  Value v = mustParse(text);
  ASSERT_EQ(v.kind, Kind::Object);
  EXPECT_EQ(v.raw, text.substr(1, text.size() - 2));
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members[0].first, "ba");
  EXPECT_EQ(v.members[1].first, "a");
  EXPECT_EQ(v.members[2].first, "a");

  const Value& list = v.members[0].second;
  ASSERT_EQ(list.kind, Kind::Array);
  EXPECT_EQ(list.raw, R"([ 1 , {"x" : "y"} ,[]])");
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].raw, "1");
  EXPECT_EQ(list.items[1].raw, R"({"x" : "y"})");
  EXPECT_EQ(list.items[1].members.at(0).second.text, "y");
  EXPECT_EQ(list.items[2].kind, Kind::Array);
  EXPECT_TRUE(list.items[2].items.empty());
  EXPECT_EQ(v.members[1].second.raw, "{ }");
  EXPECT_EQ(v.members[2].second.kind, Kind::Null);
}

TEST(Parse, StringEscapes) {
  struct Case {
    const char* why;
    std::string text, decoded;
  };
  const Case cases[] = {
      {"short escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"two-byte character", R"("\u00e9\u00E9")", "\xc3\xa9\xc3\xa9"},
      {"three-byte character", R"("\u20ac")", "\xe2\x82\xac"},
      {"NUL", R"("a\u0000b")", std::string("a\0b", 3)},
      {"surrogate pair", R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {"lone high surrogate", R"("\ud800")", "\xef\xbf\xbd"},
      {"lone low surrogate", R"("\udc00x")", "\xef\xbf\xbdx"},
      {"high surrogate before a plain escape", R"("\ud800\u0041")", "\xef\xbf\xbd"
                                                                       "A"},
      {"high surrogate before a pair", R"("\ud800\ud83d\ude00")", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {"high surrogate before a short escape", R"("\ud800\n")", "\xef\xbf\xbd\n"},
      {"raw UTF-8 kept", "\"h\xc3\xa9llo\"", "h\xc3\xa9llo"},
      {"invalid UTF-8 kept as is", "\"\xff\xfe\xed\xa0\x80\xc0\"", "\xff\xfe\xed\xa0\x80\xc0"},
      {"DEL is plain", "\"\x7f\"", "\x7f"},
      {"long run then escape", "\"" + std::string(40, 'x') + "\\n" + std::string(17, 'y') + "\"",
       std::string(40, 'x') + "\n" + std::string(17, 'y')},
  };
  for (const auto& c : cases) {
    Value v = mustParse(c.text);
    EXPECT_EQ(v.text, c.decoded) << c.why;
    EXPECT_EQ(v.raw, c.text) << c.why;
  }
  // Keys decode like values.
  EXPECT_EQ(mustParse(R"({"\u0041\n":1})").members.at(0).first, "A\n");
}

// The string scan works in blocks; what ends a run must be found at any
// position, also in the scalar tail.
TEST(Parse, FindsStringDelimitersAtEveryPosition) {
  // Moving the delimiter through offsets 0 to 39 places it at every position of the first two
  // 16-byte blocks and in the bytes left to the byte-by-byte tail loop.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string head(at, 'a');
    std::string tail(40 - at, 'b');

    auto escaped = Parse("\"" + head + "\\t" + tail + "\"", Trailing::WhitespaceOnly);
    ASSERT_TRUE(escaped) << at;
    EXPECT_EQ(escaped->text, head + "\t" + tail);

    auto ended = Parse("\"" + head + "\"" + tail, Trailing::Ignore);
    ASSERT_TRUE(ended) << at;
    EXPECT_EQ(ended->text, head);

    // 0xff must not end a run: the block scan finds control bytes with an unsigned max against
    // 0x1f, so no byte from 0x80 up matches.
    auto highByte = Parse("\"" + head + "\xff" + tail + "\"", Trailing::WhitespaceOnly);
    ASSERT_TRUE(highByte) << at;
    EXPECT_EQ(highByte->text, head + "\xff" + tail);

    auto control = Parse("\"" + head + "\x1f" + tail + "\"", Trailing::WhitespaceOnly);
    ASSERT_FALSE(control) << at;
    // The offset is at + 1 because the opening quote takes offset 0.
    EXPECT_EQ(control.error().message(), "invalid character '\\x1f' in string literal at offset " + std::to_string(at + 1));
  }
}

TEST(Parse, ErrorTextsNameProblemAndOffset) {
  struct Case {
    std::string text, error;
  };
  // "01" parses as the number 0 and fails on the '1' as trailing text at offset 1; in "tru e" the
  // space at offset 3 is reported; "'a'" shows quoteChar escaping the apostrophe.
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n ", "unexpected end of JSON input"},
      {"[1,x]", "invalid character 'x' looking for beginning of value at offset 3"},
      {"{} x", "invalid character 'x' after top-level value at offset 3"},
      {"[1 2]", "invalid character '2' after array element at offset 3"},
      {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair at offset 7"},
      {R"({"a" 1})", "invalid character '1' after object key at offset 5"},
      {"{a:1}", "invalid character 'a' looking for beginning of object key string at offset 1"},
      {"\"a\x01\"", "invalid character '\\x01' in string literal at offset 2"},
      {R"("\x")", "invalid character 'x' in string escape code at offset 2"},
      {R"("\u12g4")", "invalid character 'g' in \\u hexadecimal character escape at offset 5"},
      {"tru e", "invalid character ' ' in literal true (expecting 'e') at offset 3"},
      {"01", "invalid character '1' after top-level value at offset 1"},
      {"1.e3", "invalid character 'e' after decimal point in numeric literal at offset 2"},
      {"1e+x", "invalid character 'x' in exponent of numeric literal at offset 3"},
      {"-a", "invalid character 'a' in numeric literal at offset 1"},
      {"'a'", "invalid character '\\'' looking for beginning of value at offset 0"},
  };
  for (const auto& c : cases) {
    auto v = Parse(c.text, Trailing::WhitespaceOnly);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().message(), c.error) << c.text;
  }
}

TEST(Parse, RejectsMalformedInput) {
  const std::string cases[] = {
      "{",       "[",         "[1,",        "[1,]",        "[,1]",       R"({"a"})",   R"({"a":})",
      "{,}",     R"({"a":1,})", R"({"a":1,,"b":2})", "]", "}", ":", ",",
      "-",       "+1",        ".5",         "1.",          "1e",         "1e+",        "00",
      "-01",     "0x10",      "NaN",        "Infinity",    "-Infinity",  "tru",        "nul",
      "True",    "\"abc",     "\"\\",       "\"\\u12",     "\"\\ud800\\u12\"", "\"a\nb\"", "\"\t\"",
      "[1]]",    "{}}",       "[\"a\":1]",  "{\"a\":1:2}", "\xef\xbb\xbf{}", "/* */{}", "[1,]x",
  };
  for (const auto& text : cases) {
    EXPECT_FALSE(Parse(text, Trailing::WhitespaceOnly)) << text;
  }
}

TEST(Parse, TrailingText) {
  struct Case {
    std::string text;
    Trailing trailing;
    bool ok;
    std::string raw;
  };
  // With Ignore the parser stops right after the first value; a NUL after "{}" counts as text, not
  // white space, under WhitespaceOnly.
  const Case cases[] = {
      {"{} garbage", Trailing::Ignore, true, "{}"},
      {"[1] [2]", Trailing::Ignore, true, "[1]"},
      {"\"a\"\"b\"", Trailing::Ignore, true, "\"a\""},
      {"{} \n\t\r ", Trailing::WhitespaceOnly, true, "{}"},
      {"{} garbage", Trailing::WhitespaceOnly, false, ""},
      {"[1] [2]", Trailing::WhitespaceOnly, false, ""},
      {std::string("{}\0", 3), Trailing::WhitespaceOnly, false, ""},
      // The first value must still be complete and valid.
      {"{\"a\":} x", Trailing::Ignore, false, ""},
      {"[1", Trailing::Ignore, false, ""},
  };
  for (const auto& c : cases) {
    auto v = Parse(c.text, c.trailing);
    ASSERT_EQ(bool(v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v->raw, c.raw) << c.text;
    }
  }
}

TEST(Parse, NestingDepthIsLimitedNotRecursive) {
  // nested(10000) opens exactly kMaxDepth frames. In nested(10001) the '[' at offset 10000 finds
  // 10000 frames open, so open fails there and reports that offset.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  auto ok = Parse(nested(10000), Trailing::WhitespaceOnly);
  ASSERT_TRUE(ok) << ok.error().message();

  auto tooDeep = Parse(nested(10001), Trailing::WhitespaceOnly);
  ASSERT_FALSE(tooDeep);
  EXPECT_EQ(tooDeep.error().message(), "nesting deeper than 10000 levels at offset 10000");

  // Far deeper than any stack could recurse: a clean error, no crash.
  EXPECT_FALSE(Parse(std::string(5'000'000, '['), Trailing::Ignore));
  EXPECT_FALSE(Parse(R"({"a":)" + std::string(20000, '{'), Trailing::Ignore));
}

TEST(Parse, LargeStringValue) {
  // Ten MiB of content with a 0xc3 byte every 4099 bytes; each stray byte is kept as it is, and
  // the decoded "\n" adds the one extra byte checked below.
  std::string body(10 << 20, 'x');
  for (std::size_t i = 0; i < body.size(); i += 4099) body[i] = '\xc3';  // stray non-ASCII bytes
  std::string text = "{\"script\":\"" + body + "\\n\"}";
  Value v = mustParse(text);
  ASSERT_EQ(v.members.size(), 1u);
  EXPECT_EQ(v.members[0].second.text.size(), body.size() + 1);
  // Comparing with operator== keeps a failure from printing both ten-megabyte strings.
  EXPECT_TRUE(v.members[0].second.text == body + "\n");
}

// Every proper prefix of a document is incomplete, and random corruption must
// give a result or an error, never a crash (the sanitizer build checks reads).
TEST(Parse, TruncatedAndCorruptedDocumentsNeverCrash) {
  const std::string doc =
      R"({"executionID":"e-1","list":[1,-2.5e+3,true,false,null,"x\u00e9\ud83d\ude00\n"],"o":{"k":[]}})";
  ASSERT_TRUE(Parse(doc, Trailing::WhitespaceOnly));
  // Every proper prefix fails, because the outermost object only closes on the last byte; n = 0
  // gives the empty-input error.
  for (std::size_t n = 0; n < doc.size(); ++n) {
    EXPECT_FALSE(Parse(doc.substr(0, n), Trailing::WhitespaceOnly)) << doc.substr(0, n);
  }
  // The fixed seed makes the 2000 corruptions repeatable; each round overwrites one to four bytes
  // at random offsets and alternates the trailing policy.
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::string text = doc;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) text[rng() % text.size()] = static_cast<char>(rng());
    auto v = Parse(text, round % 2 ? Trailing::Ignore : Trailing::WhitespaceOnly);
    if (v) {
      // A successful parse always consumes at least one byte for its value, so raw is never empty.
      EXPECT_FALSE(v->raw.empty());
    }
  }
}

}  // namespace
}  // namespace json
