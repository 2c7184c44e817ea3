/*
 * Tests the JSON writer against exact expected bytes and against the reader. The string tests
 * cover the escape table, including each kind of invalid UTF-8, special bytes at every offset,
 * random valid text parsed back unchanged, the long-text path, and pieces written with
 * AppendStringPiece that must join to the whole escape. The Encode tests cover each scalar and
 * container form, records written in kJsonFields order with kOmitEmpty, and a full record that
 * goes through Decode and encodes again to the same bytes.
 */
#include "common/runtime/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/runtime/json/reader.h"

namespace json {
namespace {

// The UTF-8 form of the replacement character that the writer emits once for each rejected byte.
const std::string kReplacement = "\xef\xbf\xbd";

// Returns only what AppendString writes, quotes included, starting from an empty string.
std::string jsonString(std::string_view s) {
  std::string out;
  AppendString(out, s);
  return out;
}

TEST(AppendString, EscapesExactly) {
  struct Case {
    const char* why;
    std::string in, out;
  };
  const std::string r = kReplacement;
  // Each invalid byte is replaced on its own: a two-byte overlong form gives two replacements, and
  // a truncated three-byte sequence followed by "x" gives two replacements, then the "x". A lone
  // lead byte before a valid sequence costs only one replacement, so the scan resumes at the next
  // byte. DEL (7f) is not a control and passes through. The characters next to the separators
  // stay, which shows the separator match is exact.
  const Case cases[] = {
      {"plain", "hello", R"("hello")"},
      {"empty", "", R"("")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t", R"("\n\r\t")"},
      {"other controls", "\b\f\x01\x1b\x1f", R"("\u0008\u000c\u0001\u001b\u001f")"},
      {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
      {"DEL stays", "\x7f", "\"\x7f\""},
      {"HTML characters", "<a>&amp;</a>", R"("\u003ca\u003e\u0026amp;\u003c/a\u003e")"},
      {"slash and quote stay", "/'", R"("/'")"},
      {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", R"("a\u2028b\u2029")"},
      {"neighbour of the separators stays", "\xe2\x80\xa7\xe2\x80\xaa", "\"\xe2\x80\xa7\xe2\x80\xaa\""},
      {"valid multibyte stays", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
       "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\""},
      {"byte above F4", "a\xf5" "b", "\"a" + r + "b\""},
      {"FF and FE", "\xff\xfe", "\"" + r + r + "\""},
      {"lone continuation", "\x80", "\"" + r + "\""},
      {"overlong two-byte", "\xc0\x80", "\"" + r + r + "\""},
      {"overlong C1", "\xc1\xbf", "\"" + r + r + "\""},
      {"overlong three-byte", "\xe0\x80\x80", "\"" + r + r + r + "\""},
      {"overlong four-byte", "\xf0\x80\x80\x80", "\"" + r + r + r + r + "\""},
      {"UTF-8 encoded surrogate", "\xed\xa0\x80", "\"" + r + r + r + "\""},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\"" + r + r + r + r + "\""},
      {"truncated at the end", "\xe2\x82", "\"" + r + r + "\""},
      {"truncated before ASCII", "\xe2\x82x", "\"" + r + r + "x\""},
      {"truncated four-byte", "\xf0\x9f\x98<", "\"" + r + r + r + "\\u003c\""},
      {"lead byte then valid sequence", "\xc3\xc3\xa9", "\"" + r + "\xc3\xa9\""},
  };
  // The `why` text names the failing case, since the table rows have no other label.
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.why;
}

// The scan works in blocks; a byte that needs attention must be found at any
// position, also in the scalar tail.
TEST(AppendString, FindsSpecialBytesAtEveryPosition) {
  struct Special {
    std::string in, out;
  };
  // Each special byte or sequence is paired with its expected escaped form. The multi-byte é is
  // included to prove that a valid sequence at any offset passes through untouched.
  const Special specials[] = {
      {"<", "\\u003c"},       {">", "\\u003e"},        {"&", "\\u0026"},
      {"\"", "\\\""},        {"\\", "\\\\"},         {"\x1f", "\\u001f"},
      {std::string(1, '\0'), "\\u0000"}, {"\xff", kReplacement}, {"\xc3\xa9", "\xc3\xa9"},
      {"\xe2\x80\xa8", "\\u2028"},
  };
  for (const auto& special : specials) {
    // Offsets 0 to 39 with 40 - at trailing bytes keep the input at 40 bytes plus the special, so
    // every alignment against the scan's blocks and tail is reached.
    for (std::size_t at = 0; at < 40; ++at) {
      std::string in = std::string(at, 'a') + special.in + std::string(40 - at, 'b');
      std::string want = "\"" + std::string(at, 'a') + special.out + std::string(40 - at, 'b') + "\"";
      // ASSERT stops at the first failing offset, so one fault does not flood the output with 40
      // failures.
      ASSERT_EQ(jsonString(in), want) << "at " << at;
    }
  }
}

TEST(AppendString, ValidTextReadsBackUnchanged) {
  // Only valid pieces are used, including the separators and U+FFFD itself, so the parsed text
  // must equal the input byte for byte.
  const std::string pieces[] = {"a", "Z", " ", "\"", "\\", "/", "<", ">", "&", "\n", "\t", "\x01", "\x7f",
                                "\xc3\xa9", "\xe2\x82\xac", "\xe2\x80\xa8", "\xf0\x9f\x98\x80", "\xef\xbf\xbd"};
  // A fixed seed makes every run build the same 300 texts.
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // From 0 to 59 pieces per text, so the empty text is possible.
    std::size_t n = rng() % 60;
    for (std::size_t k = 0; k < n; ++k) text += pieces[rng() % std::size(pieces)];
    std::string json = jsonString(text);
    auto v = Parse(json, Trailing::WhitespaceOnly);
    ASSERT_TRUE(v) << json;
    // The text read back must be identical, so every escape the writer emits has to be one the
    // reader undoes.
    EXPECT_EQ(v->text, text) << json;
  }
}

// Long texts (script output) take another path, measured before they are
// escaped: the bytes must match escaping the same pieces, and neither the text
// nor the small members after it may move the string, which would copy it all.
TEST(AppendString, LongTextEscapesLikeItsPiecesWithoutMoving) {
  // The piece mixes every escape kind, the separator, a valid é, an invalid byte and a truncated
  // sequence. It begins with "a" and ends with " x", so joining copies creates no new character
  // across the seam, and the escape of the whole is the escapes of the copies laid end to end.
  const std::string piece = "a\"b\\c\n\r\t\x01<>&\xe2\x80\xa8\xc3\xa9\xff\xe2\x82 x";
  std::string pieceJson = jsonString(piece);
  // Strips the quotes, leaving only the escaped body of one piece.
  pieceJson = pieceJson.substr(1, pieceJson.size() - 2);
  std::string text;
  std::string want = "[\"";
  // Repeats the piece until the text reaches at least 1 MiB, long enough to take the long-text
  // path.
  while (text.size() < (std::size_t{1} << 20)) {
    text += piece;
    want += pieceJson;
  }
  want += "\"";
  // Starting with "[" checks that the long path also appends after existing content.
  std::string out = "[";
  AppendString(out, text);
  // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print two megabyte-sized
  // strings.
  EXPECT_TRUE(out == want) << "differs from the pieces";
  // Sized once, to the measure: growing while escaping would have doubled it.
  EXPECT_LT(out.capacity(), out.size() + out.size() / 2);
  // Any reallocation would change data(), so an unchanged pointer shows that the comma, the short
  // member and "]" fit in the room already reserved.
  const char* before = out.data();
  out.push_back(',');
  AppendString(out, "a member after the text");
  out.push_back(']');
  EXPECT_EQ(static_cast<const void*>(out.data()), static_cast<const void*>(before));
}

// Texts dense with escapes, invalid UTF-8 and multi-byte characters, cut at
// every kind of place: pieces escaped one after another must give exactly
// the bytes of the whole text escaped at once.
TEST(AppendStringPiece, PiecesJoinToTheWholeEscape) {
  // Holds only single-byte characters that need escapes.
  const std::string dense = "y\n\"\\\x01\x1f<>&\t\r";
  // Holds multi-byte characters, separators and several kinds of invalid sequence, so a cut can
  // fall inside any of them.
  const std::string mixed = "\xe2\x80\xa8\xe2\x80\xa9\xc3\xa9\xf0\x9f\x98\x80\xff\xe2\x82\xc0\xaf\xed\xa0\x80 ok";
  std::string heavy;
  while (heavy.size() < 100000) heavy += heavy.size() % 3 ? dense : mixed;
  // Ends inside a three-byte sequence, so the last piece has to stop at the text's end instead of
  // three bytes past the cut.
  const std::string truncatedAtEnd = "abc\xe2\x80";
  const struct Case {
    const char* name;
    const std::string& text;
  } cases[] = {{"escapes only", dense}, {"multi-byte and invalid", mixed}, {"long mix", heavy},
               {"truncated sequence at the end", truncatedAtEnd}};
  for (const Case& c : cases) {
    std::string whole = jsonString(c.text);
    // Piece sizes of 1, 2, 3 and 5 cut inside every multi-byte sequence. For example, a 1-byte
    // request starting at a four-byte character returns at + 4, the largest overrun allowed. A
    // size of 4096 spans many characters in one call.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{4096}}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", pieces of " << piece);
      std::string joined = "\"";
      std::size_t at = 0;
      while (at < c.text.size()) {
        std::size_t next = AppendStringPiece(joined, c.text, at, piece);
        // The piece must cover at least the requested count, or reach the end of the text when
        // fewer bytes remain.
        ASSERT_GE(next, at + std::min(piece, c.text.size() - at));
        // It may go at most three bytes past the requested count, the most a started character can
        // still need.
        ASSERT_LE(next, at + piece + 3);
        at = next;
      }
      joined += "\"";
      EXPECT_TRUE(joined == whole) << "differs";
    }
  }
}

// AppendString keeps what the string already holds and adds to it.
TEST(AppendString, AppendsToWhatIsThere) {
  std::string out = "[";
  AppendString(out, "x");
  EXPECT_EQ(out, "[\"x\"");
}

TEST(Encode, Scalars) {
  struct Case {
    std::string got, want;
  };
  // The double cases show the switch points between plain and exponent text: 1e20 is written in
  // full but 1e21 as 1e+21, and 0.000001 is plain while 1e-7 takes an exponent. -0.0 keeps its
  // sign. The integer extremes print exactly, and uint8_t 255 prints as a number, not a character.
  const Case cases[] = {
      {Encode(true), "true"},
      {Encode(false), "false"},
      {Encode(std::int32_t{-2147483647 - 1}), "-2147483648"},
      {Encode(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Encode(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Encode(std::uint8_t{255}), "255"},
      {Encode(0.0), "0"},
      {Encode(-0.0), "-0"},
      {Encode(1.5), "1.5"},
      {Encode(0.1), "0.1"},
      {Encode(123456789.0), "123456789"},
      {Encode(1e20), "100000000000000000000"},
      {Encode(1e21), "1e+21"},
      {Encode(0.000001), "0.000001"},
      {Encode(1e-7), "1e-7"},
      {Encode(-1.25e-300), "-1.25e-300"},
      {Encode(5e-324), "5e-324"},
      {Encode(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
      {Encode(std::nan("")), "null"},
      {Encode(-std::numeric_limits<double>::infinity()), "null"},
      {Encode("text"), R"("text")"},
      {Encode(std::string_view("a<b")), R"("a\u003cb")"},
      {Encode(Bytes{std::string("\x00\x01\xff", 3)}), R"("AAH/")"},
      {Encode(Bytes{}), R"("")"},
      {Encode(util::Time{}), R"("0001-01-01T00:00:00Z")"},
      {Encode(std::optional<int>{}), "null"},
      {Encode(std::optional<int>{4}), "4"},
      {Encode(std::shared_ptr<std::string>{}), "null"},
      {Encode(std::make_shared<std::string>("s")), R"("s")"},
      {Encode(std::vector<int>{}), "[]"},
      {Encode(std::vector<std::string>{"a", "b"}), R"(["a","b"])"},
      {Encode(std::vector<bool>{true, false}), "[true,false]"},
      {Encode(std::map<std::string, int>{{"b", 2}, {"a", 1}, {"<", 0}}), R"({"\u003c":0,"a":1,"b":2})"},
      {Encode(std::map<std::string, int>{}), "{}"},
      // Keys sort by their own bytes; invalid UTF-8 is replaced only as a key
      // is written, so the replaced keys keep that order and may repeat.
      {Encode(std::map<std::string, int>{{"\xff", 1}, {"\xf9\xff" "b", 2}, {"a", 0}}),
       "{\"a\":0,\"\uFFFD\uFFFDb\":2,\"\uFFFD\":1}"},
      {Encode(std::map<std::string, int>{{"\xfe", 1}, {"\xff", 2}}), "{\"\uFFFD\":1,\"\uFFFD\":2}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Writes itself; also a record, to show WriteJson takes precedence.
struct Level {
  // Holds finished JSON, quotes included, which WriteJson appends verbatim; that is why the
  // expected output shows "INFO".
  std::string value = "\"INFO\"";
  [[maybe_unused]] static constexpr auto kJsonFields = std::tuple{Field("value", &Level::value)};
  void WriteJson(std::string& out) const { out.append(value); }
  // Stores the value's raw JSON text unchanged, so a decoded Level writes back exactly what was
  // read.
  exception::Status ReadJson(const Value& v) {
    value = std::string(v.raw);
    return {};
  }
};

struct Inner {
  std::string Name;
  std::vector<int> Numbers;
  // The JSON keys differ from the member names; only the keys appear in the output.
  static constexpr auto kJsonFields = std::tuple{Field("name", &Inner::Name), Field("numbers", &Inner::Numbers)};
};

struct Outer {
  std::string ExecutionID;
  std::int32_t Code = 0;
  bool Done = false;
  Inner Detail;
  std::optional<Inner> Maybe;
  std::shared_ptr<Level> LogLevel;
  Level Fixed;
  std::map<std::string, std::string> Extra;
  Bytes Payload;
  double Ratio = 0;
  std::vector<Inner> List;
  // Outer reaches every writer branch from one record: text, integers, bool, a nested record, an
  // optional record, a self-writing pointer and member, a map, Bytes, a double and a vector of
  // records.
  static constexpr auto kJsonFields = std::tuple{
      Field("executionID", &Outer::ExecutionID), Field("code", &Outer::Code),     Field("done", &Outer::Done),
      Field("detail", &Outer::Detail),           Field("maybe", &Outer::Maybe),   Field("logLevel", &Outer::LogLevel),
      Field("fixed", &Outer::Fixed),             Field("extra", &Outer::Extra),   Field("payload", &Outer::Payload),
      Field("ratio", &Outer::Ratio),             Field("list", &Outer::List)};
};

TEST(Encode, RecordsInDeclarationOrder) {
  Outer o;
  // With defaults, the empty optional and shared_ptr write null, while Fixed still writes itself
  // through WriteJson.
  EXPECT_EQ(Encode(o),
            R"({"executionID":"","code":0,"done":false,"detail":{"name":"","numbers":[]},"maybe":null,)"
            R"("logLevel":null,"fixed":"INFO","extra":{},"payload":"","ratio":0,"list":[]})");

  o.ExecutionID = "e&1";
  o.Code = -3;
  o.Done = true;
  o.Detail = {"d", {1, 2}};
  o.Maybe = Inner{"m", {}};
  // Level keeps its text verbatim, so the escaped quotes become a plain JSON string "DEBUG".
  o.LogLevel = std::make_shared<Level>(Level{"\"DEBUG\""});
  // Inserted as z then a, but written as a then z because the map is sorted.
  o.Extra = {{"z", "1"}, {"a", "2"}};
  // The two bytes "hi" encode in Base64 as "aGk=".
  o.Payload.bytes = "hi";
  o.Ratio = 0.5;
  o.List = {Inner{"x", {3}}};
  EXPECT_EQ(Encode(o),
            R"({"executionID":"e\u00261","code":-3,"done":true,"detail":{"name":"d","numbers":[1,2]},)"
            R"("maybe":{"name":"m","numbers":[]},"logLevel":"DEBUG","fixed":"INFO","extra":{"a":"2","z":"1"},)"
            R"("payload":"aGk=","ratio":0.5,"list":[{"name":"x","numbers":[3]}]})");
}

struct Sparse {
  std::string Text;
  std::int64_t Number = 0;
  std::uint32_t Unsigned = 0;
  bool Flag = false;
  double Real = 0;
  std::vector<std::string> List;
  std::map<std::string, int> Map;
  std::optional<int> Maybe;
  std::shared_ptr<int> Pointer;
  util::Time When;
  Bytes Data;
  Inner Record;
  std::string Always;
  // Every member except "always" carries kOmitEmpty, one member per kind of emptiness that IsEmpty
  // knows.
  static constexpr auto kJsonFields = std::tuple{
      Field("text", &Sparse::Text, kOmitEmpty),    Field("number", &Sparse::Number, kOmitEmpty),
      Field("unsigned", &Sparse::Unsigned, kOmitEmpty), Field("flag", &Sparse::Flag, kOmitEmpty),
      Field("real", &Sparse::Real, kOmitEmpty),    Field("list", &Sparse::List, kOmitEmpty),
      Field("map", &Sparse::Map, kOmitEmpty),      Field("maybe", &Sparse::Maybe, kOmitEmpty),
      Field("pointer", &Sparse::Pointer, kOmitEmpty), Field("when", &Sparse::When, kOmitEmpty),
      Field("data", &Sparse::Data, kOmitEmpty),    Field("record", &Sparse::Record, kOmitEmpty),
      Field("always", &Sparse::Always)};
};

TEST(Encode, OmitEmptyLeavesOutEmptyMembersOnly) {
  Sparse empty;
  // A record is never empty; a member without the flag is always written.
  EXPECT_EQ(Encode(empty), R"({"record":{"name":"","numbers":[]},"always":""})");

  Sparse full;
  full.Text = "t";
  full.Number = -1;
  full.Unsigned = 1;
  full.Flag = true;
  full.Real = 0.5;
  // Each of these holders is non-empty even though what it holds is zero or empty (one empty
  // string, a map value 0, an optional holding 0, a pointer to 0, one NUL byte). Emptiness is
  // judged on the holder alone.
  full.List = {""};
  full.Map = {{"k", 0}};
  full.Maybe = 0;
  full.Pointer = std::make_shared<int>(0);
  // Built from explicit values, which this test requires to be a time other than the zero time,
  // since "when" must appear.
  full.When = util::Time{0, 0, 0};
  full.Data.bytes = std::string(1, '\0');
  std::string json = Encode(full);
  for (const char* key : {"text", "number", "unsigned", "flag", "real", "list", "map", "maybe", "pointer", "when",
                          "data", "record", "always"}) {
    EXPECT_NE(json.find("\"" + std::string(key) + "\":"), std::string::npos) << key << " in " << json;
  }
  // The optional and the pointer write the 0 they hold, next to each other in declaration order.
  EXPECT_NE(json.find(R"("maybe":0,"pointer":0,)"), std::string::npos) << json;
}

TEST(Encode, ReadsBackThroughTheReader) {
  Outer o;
  // The ID carries a separator, the HTML characters, a quote, a backslash, a newline, a control
  // character and é, so every escape must survive Decode.
  o.ExecutionID = "id\xe2\x80\xa8<>&\"\\\n\x01 \xc3\xa9";
  o.Code = 2147483647;
  o.Done = true;
  o.Detail = {"d", {-1, 0, 1}};
  o.Maybe = Inner{"m", {7}};
  o.Extra = {{"k", "v"}};
  o.Payload.bytes = std::string("\x00\xff\x10 binary", 10);
  // The sum is not exactly 0.3; reading back the exact same double shows that the shortest-text
  // output loses nothing.
  o.Ratio = 0.1 + 0.2;
  o.List = {Inner{"a", {}}, Inner{"b", {2}}};

  Outer back;
  std::string json = Encode(o);
  auto st = Decode(json, back, Trailing::WhitespaceOnly);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(back.ExecutionID, o.ExecutionID);
  EXPECT_EQ(back.Code, o.Code);
  EXPECT_EQ(back.Done, o.Done);
  EXPECT_EQ(back.Detail.Numbers, o.Detail.Numbers);
  ASSERT_TRUE(back.Maybe);
  EXPECT_EQ(back.Maybe->Numbers, o.Maybe->Numbers);
  EXPECT_EQ(back.Extra, o.Extra);
  EXPECT_EQ(back.Payload, o.Payload);
  EXPECT_EQ(back.Ratio, o.Ratio);
  ASSERT_EQ(back.List.size(), 2u);
  EXPECT_EQ(back.List[1].Name, "b");
  // Encoding the decoded record again must give the same bytes, so reading and writing agree on
  // every member.
  EXPECT_EQ(Encode(back), json);
}

}  // namespace
}  // namespace json
