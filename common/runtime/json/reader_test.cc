/*
 * Tests json::Decode, FromValue and DecodeSpending against small records that declare their
 * members through kJsonFields. The cases cover every supported member kind, key matching without
 * regard to letter case, null leaving values unchanged, range checks for each integer width and
 * for double, and the exact wording of errors with key paths. They also cover Base64 and
 * number-array bytes, vectors being replaced while maps merge, types that read themselves through
 * ReadJson, time members, the caller's trailing rule, and a spent text that still renders error
 * values.
 */
#include "common/runtime/json/reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace json {
namespace {

// Two int32 members, used nested, in a shared pointer and in a vector, so that error paths such as
// "cmd.threshold" and "commands[1].timeout" can be checked.
struct Command {
  std::int32_t Threshold = 0;
  std::int32_t Timeout = 0;
  static constexpr auto kJsonFields =
      std::tuple{Field("threshold", &Command::Threshold), Field("timeout", &Command::Timeout)};
};

// One member of each supported kind. The keys differ in case from the member names, which shows
// that matching goes by the declared key.
struct Settings {
  std::string Name;
  bool Enabled = false;
  std::int64_t Size = 0;
  std::uint32_t Mode = 0;
  double Ratio = 0;
  std::vector<std::string> Files;
  std::map<std::string, std::string> KeyValue;
  std::optional<int> Count;
  std::shared_ptr<Command> Shared;
  Command Cmd;
  Bytes Params;
  std::vector<Command> Commands;
  static constexpr auto kJsonFields = std::tuple{
      Field("name", &Settings::Name),         Field("enabled", &Settings::Enabled),
      Field("size", &Settings::Size),         Field("mode", &Settings::Mode),
      Field("ratio", &Settings::Ratio),       Field("files", &Settings::Files),
      Field("keyValue", &Settings::KeyValue), Field("count", &Settings::Count),
      Field("shared", &Settings::Shared),     Field("cmd", &Settings::Cmd),
      Field("params", &Settings::Params),     Field("commands", &Settings::Commands)};
};

// Turns success into an empty string, so a failing ASSERT_EQ prints the error message itself.
std::string errorOf(const exception::Status& st) { return st ? "" : st.error().message(); }

TEST(Decode, FillsEveryKindOfMember) {
  // The size is -(2^53+1), which a double cannot hold exactly; the test shows that integers are
  // not read through a double.
  const std::string text = R"({
    "name": "n\u00e9", "enabled": true, "size": -9007199254740993, "mode": 493, "ratio": 0.25,
    "files": ["a", "b"], "keyValue": {"k": "v", "a": "b"}, "count": 3, "shared": {"timeout": 9},
    "cmd": {"threshold": 7, "timeout": 8}, "params": "AAH/", "commands": [{"threshold": 1}, {"timeout": 2}]
  })";
  Settings s;
  ASSERT_EQ(errorOf(Decode(text, s, Trailing::WhitespaceOnly)), "");
  EXPECT_EQ(s.Name, "n\xc3\xa9");
  EXPECT_TRUE(s.Enabled);
  EXPECT_EQ(s.Size, -9007199254740993LL);
  EXPECT_EQ(s.Mode, 493u);
  EXPECT_EQ(s.Ratio, 0.25);
  EXPECT_EQ(s.Files, (std::vector<std::string>{"a", "b"}));
  // Only the key set matters here; std::map orders it, whatever the JSON order was.
  EXPECT_EQ(s.KeyValue, (std::map<std::string, std::string>{{"a", "b"}, {"k", "v"}}));
  EXPECT_EQ(s.Count, 3);
  // A null pointer is created on demand, and only "timeout" is filled in.
  ASSERT_TRUE(s.Shared);
  EXPECT_EQ(s.Shared->Timeout, 9);
  EXPECT_EQ(s.Cmd.Threshold, 7);
  EXPECT_EQ(s.Cmd.Timeout, 8);
  // The Base64 text "AAH/" decodes to three bytes, one of them zero, so the expected value is
  // built with an explicit length.
  EXPECT_EQ(s.Params.bytes, std::string("\x00\x01\xff", 3));
  ASSERT_EQ(s.Commands.size(), 2u);
  EXPECT_EQ(s.Commands[0].Threshold, 1);
  EXPECT_EQ(s.Commands[1].Timeout, 2);
}

// Members absent from the object keep their defaults: the optional and the pointer stay empty.
TEST(Decode, EmptyObjectLeavesEverythingEmpty) {
  Settings s;
  ASSERT_EQ(errorOf(Decode("{}", s, Trailing::WhitespaceOnly)), "");
  EXPECT_EQ(s.Name, "");
  EXPECT_FALSE(s.Count);
  EXPECT_FALSE(s.Shared);
  EXPECT_TRUE(s.Files.empty());
}

// Two members whose keys differ only in letter case show which one a key picks.
struct TwoCases {
  std::string Lower, Upper, Other;
  static constexpr auto kJsonFields = std::tuple{Field("value", &TwoCases::Lower), Field("Value", &TwoCases::Upper),
                                                 Field("executionID", &TwoCases::Other)};
};

TEST(Decode, KeysMatchWithoutLetterCaseExactPreferred) {
  struct Case {
    const char* why;
    std::string text;
    std::string lower, upper, other;
  };
  const Case cases[] = {
      {"exact lower", R"({"value":"a"})", "a", "", ""},
      {"exact upper", R"({"Value":"a"})", "", "a", ""},
      {"folded goes to the first declared", R"({"VALUE":"a"})", "a", "", ""},
      {"each exact key to its own member", R"({"Value":"u","value":"l"})", "l", "u", ""},
      {"last of repeated keys wins", R"({"value":"1","vALUE":"2"})", "2", "", ""},
      {"case-folded key", R"({"EXECUTIONid":"e"})", "", "", "e"},
      {"unknown keys ignored", R"({"valu":1,"x":{"deep":[1,{"value":"no"}]},"executionID":"e"})", "", "", "e"},
  };
  for (const auto& c : cases) {
    TwoCases t;
    ASSERT_EQ(errorOf(Decode(c.text, t, Trailing::WhitespaceOnly)), "") << c.why;
    EXPECT_EQ(t.Lower, c.lower) << c.why;
    EXPECT_EQ(t.Upper, c.upper) << c.why;
    EXPECT_EQ(t.Other, c.other) << c.why;
  }
}

TEST(Decode, NullLeavesTargetsUnchanged) {
  Settings s;
  s.Name = "kept";
  s.Enabled = true;
  s.Count = 5;
  s.Files = {"f"};
  s.Cmd.Threshold = 4;
  s.Params.bytes = "p";
  ASSERT_EQ(errorOf(Decode(
                R"({"name":null,"enabled":null,"count":null,"files":null,"cmd":null,"params":null,"shared":null})",
                s, Trailing::WhitespaceOnly)),
            "");
  EXPECT_EQ(s.Name, "kept");
  EXPECT_TRUE(s.Enabled);
  EXPECT_EQ(s.Count, 5);
  EXPECT_EQ(s.Files, std::vector<std::string>{"f"});
  EXPECT_EQ(s.Cmd.Threshold, 4);
  EXPECT_EQ(s.Params.bytes, "p");
  EXPECT_FALSE(s.Shared);

  // A top-level null leaves the whole record untouched.
  ASSERT_EQ(errorOf(Decode(" null ", s, Trailing::WhitespaceOnly)), "");
  EXPECT_EQ(s.Name, "kept");

  // Inside an array a null is an element left at its zero value.
  std::vector<int> numbers{9, 9, 9, 9};
  // The vector is rebuilt at the array's length, 3: the fourth old element goes, and null gives 0,
  // not 9.
  ASSERT_EQ(errorOf(Decode("[1,null,3]", numbers, Trailing::WhitespaceOnly)), "");
  EXPECT_EQ(numbers, (std::vector<int>{1, 0, 3}));
}

template <class T>
struct Holder {
  T v{};
  static constexpr auto kJsonFields = std::tuple{Field("v", &Holder::v)};
};

// Decodes {"v": literal} into a member of type T; the value as text, or the error.
template <class T>
std::string readAs(const std::string& literal) {
  Holder<T> h;
  auto st = Decode(R"({"v":)" + literal + "}", h, Trailing::WhitespaceOnly);
  if (!st) return st.error().message();
  if constexpr (std::is_same_v<T, double>) {
    char buf[40];
    // %.17g prints enough digits to show the exact double, for example 0.1 as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", h.v);
    return buf;
  } else {
    return std::to_string(h.v);
  }
}

TEST(Decode, NumbersAreRangeCheckedForTheirMemberType) {
  struct Case {
    std::function<std::string(const std::string&)> read;
    std::string literal, want;
  };
  auto err = [](std::string literal, std::string type) {
    return "json: cannot read number " + literal + " into \"v\" (" + type + ")";
  };
  const Case cases[] = {
      {readAs<std::int32_t>, "2147483647", "2147483647"},
      {readAs<std::int32_t>, "-2147483648", "-2147483648"},
      {readAs<std::int32_t>, "2147483648", err("2147483648", "int32")},
      {readAs<std::int32_t>, "-2147483649", err("-2147483649", "int32")},
      {readAs<std::int32_t>, "-0", "0"},
      {readAs<std::int32_t>, "1.5", err("1.5", "int32")},
      {readAs<std::int32_t>, "1.0", err("1.0", "int32")},
      {readAs<std::int32_t>, "1e2", err("1e2", "int32")},
      {readAs<std::uint32_t>, "4294967295", "4294967295"},
      {readAs<std::uint32_t>, "4294967296", err("4294967296", "uint32")},
      {readAs<std::uint32_t>, "-1", err("-1", "uint32")},
      {readAs<std::uint32_t>, "-0", "0"},
      {readAs<std::uint32_t>, "1.5", err("1.5", "uint32")},
      {readAs<std::int64_t>, "9223372036854775807", "9223372036854775807"},
      {readAs<std::int64_t>, "-9223372036854775808", "-9223372036854775808"},
      {readAs<std::int64_t>, "9223372036854775808", err("9223372036854775808", "int64")},
      {readAs<std::int64_t>, "-9223372036854775809", err("-9223372036854775809", "int64")},
      {readAs<std::uint64_t>, "18446744073709551615", "18446744073709551615"},
      {readAs<std::uint64_t>, "18446744073709551616", err("18446744073709551616", "uint64")},
      {readAs<std::uint8_t>, "255", "255"},
      {readAs<std::uint8_t>, "256", err("256", "uint8")},
      {readAs<std::int8_t>, "-128", "-128"},
      {readAs<std::int8_t>, "128", err("128", "int8")},
      {readAs<std::int16_t>, "-32769", err("-32769", "int16")},
      {readAs<std::uint16_t>, "65535", "65535"},
      {readAs<double>, "0.1", "0.10000000000000001"},
      {readAs<double>, "-0", "-0"},
      {readAs<double>, "1E2", "100"},
      {readAs<double>, "12345678901234567890", "1.2345678901234567e+19"},
      {readAs<double>, "1e-400", "0"},
      {readAs<double>, "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                       "000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
       "0"},
      {readAs<double>, "1e400", err("1e400", "double")},
      {readAs<double>, "-1e309", err("-1e309", "double")},
      {readAs<double>, "0e99999999999", "0"},
      {readAs<std::int32_t>, "\"1\"", "json: cannot read string into \"v\" (int32)"},
      {readAs<std::uint8_t>, "true", "json: cannot read bool into \"v\" (uint8)"},
      {readAs<double>, "[]", "json: cannot read array into \"v\" (double)"},
      {readAs<bool>, "0", err("0", "bool")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.literal), c.want) << c.literal;
}

TEST(Decode, WrongTypesNameKeyPathAndMemberType) {
  struct Case {
    std::string text, error;
  };
  // Paths join keys with dots and indexes with brackets; an error at the root says "value".
  const Case cases[] = {
      {R"({"name":1})", R"(json: cannot read number 1 into "name" (string))"},
      {R"({"enabled":"true"})", R"(json: cannot read string into "enabled" (bool))"},
      {R"({"files":"a"})", R"(json: cannot read string into "files" (array))"},
      {R"({"files":["a",1]})", R"(json: cannot read number 1 into "files[1]" (string))"},
      {R"({"keyValue":{"a":"b","c":{}}})", R"(json: cannot read object into "keyValue.c" (string))"},
      {R"({"keyValue":[]})", R"(json: cannot read array into "keyValue" (map))"},
      {R"({"cmd":[]})", R"(json: cannot read array into "cmd" (object))"},
      {R"({"CMD":{"threshold":2147483648}})", R"(json: cannot read number 2147483648 into "cmd.threshold" (int32))"},
      {R"({"commands":[{},{"timeout":true}]})", R"(json: cannot read bool into "commands[1].timeout" (int32))"},
      {R"({"count":"3"})", R"(json: cannot read string into "count" (int32))"},
      {R"({"shared":{"timeout":-1.5}})", R"(json: cannot read number -1.5 into "shared.timeout" (int32))"},
      {R"({"params":"AA=A"})", R"(json: cannot read string into "params" (bytes): illegal base64 data at input byte 2)"},
      {R"({"params":[1,256]})", R"(json: cannot read number 256 into "params[1]" (uint8))"},
      {R"({"params":[-1]})", R"(json: cannot read number -1 into "params[0]" (uint8))"},
      {R"({"params":["a"]})", R"(json: cannot read string into "params[0]" (uint8))"},
      {R"({"params":{}})", R"(json: cannot read object into "params" (bytes))"},
      {R"({"params":true})", R"(json: cannot read bool into "params" (bytes))"},
      {R"([])", R"(json: cannot read array into value (object))"},
      {R"("text")", R"(json: cannot read string into value (object))"},
      {R"({"name":"x"} {})", "invalid character '{' after top-level value at offset 13"},
      {R"({"name":)", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    Settings s;
    EXPECT_EQ(errorOf(Decode(c.text, s, Trailing::WhitespaceOnly)), c.error) << c.text;
  }
}

// Each case starts from "old" bytes, so an empty string or an empty array must clear them.
TEST(Decode, BytesFromBase64OrNumberArray) {
  struct Case {
    std::string json, bytes;
  };
  const Case cases[] = {
      {R"("aGVsbG8=")", "hello"},
      {R"("aGVs\r\nbG8=")", "hello"},
      {R"("")", ""},
      {R"([104, 105])", "hi"},
      {R"([0, 255, null])", std::string("\x00\xff\x00", 3)},
      {R"([])", ""},
  };
  for (const auto& c : cases) {
    Bytes b{"old"};
    ASSERT_EQ(errorOf(Decode(c.json, b, Trailing::WhitespaceOnly)), "") << c.json;
    EXPECT_EQ(b.bytes, c.bytes) << c.json;
  }
}

// The replaced commands[0] has Threshold 0, not 1, because the vector is cleared and rebuilt
// rather than updated in place.
TEST(Decode, VectorsAreReplacedMapsAreMerged) {
  Settings s;
  s.Files = {"a", "b", "c"};
  s.Commands = {Command{1, 1}, Command{2, 2}};
  s.KeyValue = {{"old", "1"}, {"both", "old"}};
  ASSERT_EQ(errorOf(Decode(R"({"files":["x"],"commands":[{"timeout":5}],"keyValue":{"both":"new","nil":null}})", s,
                           Trailing::WhitespaceOnly)),
            "");
  EXPECT_EQ(s.Files, std::vector<std::string>{"x"});
  ASSERT_EQ(s.Commands.size(), 1u);
  EXPECT_EQ(s.Commands[0].Threshold, 0);
  EXPECT_EQ(s.Commands[0].Timeout, 5);
  // "old" survives the merge, "both" is overwritten, and the null for "nil" still adds an empty
  // string.
  EXPECT_EQ(s.KeyValue, (std::map<std::string, std::string>{{"both", "new"}, {"nil", ""}, {"old", "1"}}));
}

// Reads the raw text itself; also a record, to show ReadJson takes precedence.
struct Custom {
  std::string seen;
  int calls = 0;
  [[maybe_unused]] static constexpr auto kJsonFields = std::tuple{Field("seen", &Custom::seen)};
  // Receives the value with its source text in raw, so the test can see exactly which JSON text
  // reached it.
  exception::Status ReadJson(const Value& v) {
    ++calls;
    if (v.raw == "\"bad\"") return exception::Fail("custom: bad");
    seen = std::string(v.raw);
    return {};
  }
};

struct HoldsCustom {
  Custom c;
  std::vector<Custom> list;
  static constexpr auto kJsonFields = std::tuple{Field("c", &HoldsCustom::c), Field("list", &HoldsCustom::list)};
};

TEST(Decode, TypesWithReadJsonReadThemselves) {
  HoldsCustom h;
  ASSERT_EQ(errorOf(Decode(R"({"c":{"seen":"x"},"list":[1,"two"]})", h, Trailing::WhitespaceOnly)), "");
  // ReadJson wins over kJsonFields: the member gets the object's raw text, not the "x" in "seen".
  EXPECT_EQ(h.c.seen, R"({"seen":"x"})");
  ASSERT_EQ(h.list.size(), 2u);
  EXPECT_EQ(h.list[0].seen, "1");
  EXPECT_EQ(h.list[1].seen, "\"two\"");

  ASSERT_EQ(errorOf(Decode(R"({"c":null})", h, Trailing::WhitespaceOnly)), "");
  // Still 1: a null value never calls ReadJson.
  EXPECT_EQ(h.c.calls, 1);

  // An error from ReadJson is returned as it is, with no "json:" prefix and no key path.
  EXPECT_EQ(errorOf(Decode(R"({"c":"bad"})", h, Trailing::WhitespaceOnly)), "custom: bad");
}

TEST(Decode, TopLevelArrayOfRecords) {
  std::vector<Command> list;
  // "Timeout" reaches the member through case-insensitive matching inside the records of a
  // top-level array.
  ASSERT_EQ(errorOf(Decode(R"([{"threshold":1},{"Timeout":2}])", list, Trailing::WhitespaceOnly)), "");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Threshold, 1);
  EXPECT_EQ(list[1].Timeout, 2);
  EXPECT_EQ(errorOf(Decode(R"({"threshold":1})", list, Trailing::WhitespaceOnly)),
            "json: cannot read object into value (array)");
}

struct Stamped {
  util::Time At;
  static constexpr auto kJsonFields = std::tuple{Field("at", &Stamped::At)};
};

TEST(Decode, TimesGoThroughTheTimeParser) {
  const std::string text = "2024-05-06T07:08:09.5+02:00";
  Stamped s;
  auto st = Decode(R"({"at":")" + text + R"("})", s, Trailing::WhitespaceOnly);
  auto want = util::ParseRFC3339(text);
  // Compares with util::ParseRFC3339 on the same text, so the test holds whether or not the parser
  // accepts this form.
  ASSERT_EQ(bool(st), bool(want));
  if (want) {
    EXPECT_EQ(s.At, *want);
  } else {
    EXPECT_EQ(st.error().message(), R"(json: cannot read string into "at" (time): )" + want.error().message());
  }

  auto bad = Decode(R"({"at":"soon"})", s, Trailing::WhitespaceOnly);
  ASSERT_FALSE(bad);
  // Only the prefix is fixed; the rest is the time parser's own message.
  EXPECT_TRUE(bad.error().message().starts_with(R"(json: cannot read string into "at" (time): )"))
      << bad.error().message();
  EXPECT_EQ(errorOf(Decode(R"({"at":1})", s, Trailing::WhitespaceOnly)),
            R"(json: cannot read number 1 into "at" (time))");
}

TEST(FromValue, LeavesTheParsedTreeIntact) {
  auto v = Parse(R"({"name":"first","files":["a"]})", Trailing::WhitespaceOnly);
  ASSERT_TRUE(v);
  Settings a, b;
  ASSERT_EQ(errorOf(FromValue(*v, a)), "");
  // A second read of the same tree still sees "first", because FromValue does not move strings
  // out.
  ASSERT_EQ(errorOf(FromValue(*v, b)), "");
  EXPECT_EQ(b.Name, "first");
  EXPECT_EQ(b.Files, std::vector<std::string>{"a"});
}

TEST(Decode, TrailingRuleIsTheCallers) {
  Settings s;
  // With Trailing::Ignore the text after the value is skipped, and the record is still filled.
  EXPECT_EQ(errorOf(Decode(R"({"name":"a"} trailing)", s, Trailing::Ignore)), "");
  EXPECT_EQ(s.Name, "a");
  EXPECT_NE(errorOf(Decode(R"({"name":"b"} trailing)", s, Trailing::WhitespaceOnly)), "");
}

// A spent text gives back only the pages of long string literals: a value
// read before such a literal, and named in an error, keeps its text.
TEST(DecodeSpending, ValuesBeforeALongStringKeepTheirText) {
  // The literals are 3 MiB and 12 MiB, long enough that their pages can be given back. The small
  // number between them must still appear in the error text.
  std::string text = R"({"files":[")" + std::string(3 << 20, 'x') + R"(",1234567,")" + std::string(12 << 20, 'y') +
                     R"("]})";
  Settings s;
  EXPECT_EQ(errorOf(DecodeSpending(std::move(text), s, Trailing::WhitespaceOnly)),
            R"(json: cannot read number 1234567 into "files[1]" (string))");
}

}  // namespace
}  // namespace json
