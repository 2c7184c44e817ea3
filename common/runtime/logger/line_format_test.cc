/*
 * Table-driven tests for the line layout helpers: timestamps across the epoch, before it and
 * before year 1000, caller field shortening and fallbacks, digit padding, and a full header
 * followed by a message and EndLine.
 */
#include "common/runtime/logger/line_format.h"

#include <gtest/gtest.h>

namespace logger {
namespace {

TEST(LineFormatTest, TimeFieldIsUtcWithTruncatedMicroseconds) {
  struct Case {
    const char* name;
    std::int64_t unixSeconds;
    std::int32_t nanos;
    const char* want;
  };
  // -62135596800 is 719162 days before the epoch, the start of year 1; -30610224001 is one second
  // before the start of year 1000.
  const Case cases[] = {
      {"ordinary instant", 1714979289, 10203000, "2024/05/06 07:08:09.010203"},
      {"sub-microsecond fraction prints as zeros", 1714979289, 999, "2024/05/06 07:08:09.000000"},
      {"fraction truncated, not rounded", 1714979289, 999999999, "2024/05/06 07:08:09.999999"},
      {"year below 1000 padded to four digits", -30610224001, 0, "0999/12/31 23:59:59.000000"},
      {"the zero time", -62135596800, 0, "0001/01/01 00:00:00.000000"},
      {"second before the epoch", -1, 500000000, "1969/12/31 23:59:59.500000"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendLineTime(out, c.unixSeconds, c.nanos);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(LineFormatTest, CallerFieldKeepsTheLastPathElement) {
  struct Case {
    const char* file;
    int line;
    const char* want;
  };
  const Case cases[] = {
      {"/src/handler/handler.cc", 57, "handler.cc:57:"},
      {"handler.cc", 7, "handler.cc:7:"},
      {"/handler.cc", 3, "/handler.cc:3:"},  // a sole leading "/" does not count
      {"a/b", 1200, "b:1200:"},
      {"", 12, "????:0:"},
      {"x.cc", 0, "????:0:"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendCallerField(out, c.file, c.line);
    EXPECT_EQ(out, c.want) << c.file;
  }
}

TEST(LineFormatTest, DigitsArePaddedToTheMinimumWidth) {
  struct Case {
    std::uint64_t value;
    int width;
    const char* want;
  };
  // Width only pads and never truncates: 12345 at width 2 keeps all five digits, and zero at width
  // 1 still yields one digit.
  const Case cases[] = {{5, 4, "0005"}, {12345, 2, "12345"}, {0, 1, "0"}, {0, 6, "000000"}, {7, 0, "7"}};
  for (const Case& c : cases) {
    std::string out;
    AppendDigits(out, c.value, c.width);
    EXPECT_EQ(out, c.want) << c.value << " width " << c.width;
  }
}

TEST(LineFormatTest, HeaderFieldsAreEachFollowedByOneBlank) {
  std::string out;
  AppendHeader(out, LineHeader{.unixSeconds = 1714979289,
                               .nanos = 10203000,
                               .host = "node7",
                               .service = "PATCHING-PLUGIN",
                               .transactionId = "a1b2c3",
                               .callerFile = "/src/handler.cc",
                               .callerLine = 57,
                               .level = INFO});
  // start marks where the message begins, so EndLine looks only at the message for a trailing line
  // feed.
  std::size_t start = out.size();
  out.append("Processing install");
  EndLine(out, start);
  // The caller path is cut to handler.cc, and INFO's name carries its own padding, which gives
  // three blanks before the message.
  EXPECT_EQ(out, "2024/05/06 07:08:09.010203 node7 PATCHING-PLUGIN a1b2c3 handler.cc:57: INFO   Processing install\n");
}

}  // namespace
}  // namespace logger
