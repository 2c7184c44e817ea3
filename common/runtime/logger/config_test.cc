/*
 * Tests how LogLevel and Destination read their JSON form and write it back, and how Config's
 * accessors fill in and store defaults or keep values that are set.
 */
#include "common/runtime/logger/config.h"

#include <gtest/gtest.h>

#include "common/runtime/json/value.h"
#include "common/runtime/util/process_facts.h"

namespace logger {
namespace {

// The level and destination readers use only the raw text, so a Value with just `raw` set is
// enough.
json::Value rawValue(std::string_view raw) {
  json::Value v;
  v.raw = raw;
  return v;
}

TEST(LevelJsonTest, ReadsTheTrimmedUpperCasedTextOrInfo) {
  struct Case {
    std::string_view raw;
    LogLevel want;
  };
  const Case cases[] = {
      {" \t\"debug\"\n ", DEBUG},
      {"\"Trace\"", TRACE},
      {"\"off\"", OFF},
      {"\"FATAL\"", FATAL},
      {"\"error\"", ERROR},
      {"\"wArN\"", WARN},
      {"\"INFO\"", INFO},
      {"\"debug \"", INFO},  // the blank is inside the string
      {"\"verbose\"", INFO},
      {"DEBUG", INFO},  // not a JSON string
      {"5", INFO},
      {"true", INFO},
      {"", INFO},
  };
  for (const Case& c : cases) {
    // Each case starts from TRACE, so any other expected level has to be set by ReadJson itself.
    LogLevel level = TRACE;
    // Unknown or malformed text still reads successfully and falls back to INFO; it is never
    // reported as an error.
    EXPECT_TRUE(level.ReadJson(rawValue(c.raw)).has_value()) << c.raw;
    EXPECT_EQ(level, c.want) << c.raw;
    // The underlying value is compared as well, so a fallback must produce INFO's exact value.
    EXPECT_EQ(level.value, c.want.value) << c.raw;
  }
}

TEST(DestinationJsonTest, ReadsTheTrimmedUpperCasedTextOrFile) {
  struct Case {
    std::string_view raw;
    Destination want;
  };
  const Case cases[] = {
      {"\"stdout\"", STDOUT}, {" \"StdOut\" ", STDOUT}, {"\"STDERR\"", STDERR}, {"\"discard\"", DISCARD},
      {"\"file\"", FILE},     {"\"console\"", FILE},    {"2", FILE},          {"null", FILE},
  };
  for (const Case& c : cases) {
    Destination destination = DISCARD;
    EXPECT_TRUE(destination.ReadJson(rawValue(c.raw)).has_value()) << c.raw;
    EXPECT_EQ(destination, c.want) << c.raw;
  }
}

TEST(LevelJsonTest, WritesTheQuotedUpperCaseWord) {
  std::string out;
  // Both types append into the same string with no separator, so the output is the two quoted
  // words side by side.
  DEBUG.WriteJson(out);
  STDERR.WriteJson(out);
  EXPECT_EQ(out, "\"DEBUG\"\"STDERR\"");
}

TEST(ConfigTest, UnsetFieldsReadAsDefaultsThatAreStored) {
  Config c;
  // A negative size must take the default just as zero does.
  c.MaxSize = -1;
  EXPECT_EQ(c.name(), util::ProcessName());
  EXPECT_EQ(c.maxSize(), 20);
  EXPECT_EQ(c.maxAge(), 30);
  EXPECT_EQ(c.maxBackups(), 5);
  EXPECT_EQ(c.serviceName(), util::ProcessName());
  EXPECT_EQ(c.filler(), "-");
  EXPECT_EQ(c.destination(), FILE);
  EXPECT_EQ(c.logLevel(), INFO);
  EXPECT_EQ(c.calldepth(), 4);

  EXPECT_EQ(c.Name, util::ProcessName());
  EXPECT_EQ(c.MaxSize, 20);
  EXPECT_EQ(c.MaxAge, 30);
  EXPECT_EQ(c.MaxBackups, 5);
  EXPECT_EQ(c.ServiceName, util::ProcessName());
  EXPECT_EQ(c.Filler, "-");
  EXPECT_EQ(c.Destination, FILE);
  EXPECT_FALSE(c.LogLevel.IsSet());  // level and depth are never stored
  EXPECT_EQ(c.CallDepth, 0);
}

TEST(ConfigTest, SetFieldsAreKept) {
  Config c;
  c.Name = "My Service";
  c.FileName = "/var/log/x.log";
  c.MaxSize = 50;
  c.MaxAge = 2;
  c.MaxBackups = 1;
  c.ServiceName = "PATCHING-PLUGIN";
  c.Filler = "nohost";
  c.LogLevel = DEBUG;
  c.Destination = STDERR;
  c.CallDepth = 6;
  EXPECT_EQ(c.name(), "My Service");
  EXPECT_EQ(c.fileName(), "/var/log/x.log");
  EXPECT_EQ(c.maxSize(), 50);
  EXPECT_EQ(c.maxAge(), 2);
  EXPECT_EQ(c.maxBackups(), 1);
  EXPECT_EQ(c.serviceName(), "PATCHING-PLUGIN");
  EXPECT_EQ(c.filler(), "nohost");
  EXPECT_EQ(c.logLevel(), DEBUG);
  EXPECT_EQ(c.destination(), STDERR);
  EXPECT_EQ(c.calldepth(), 6);
}

TEST(ConfigTest, DestinationOutsideTheKnownOrdersBecomesFile) {
  for (int order : {0, 5, -1}) {
    Config c;
    // Each order lies outside FILE to DISCARD; the text looks valid, but FILE still replaces the
    // whole value.
    c.Destination = Destination{order, "\"STDOUT\""};
    EXPECT_EQ(c.destination(), FILE) << order;
    EXPECT_EQ(c.Destination, FILE) << order;
  }
  // Order 2 is inside the range, so the destination is kept even though its text names no known
  // destination.
  Config mismatched;
  mismatched.Destination = Destination{2, "\"ELSEWHERE\""};
  EXPECT_EQ(mismatched.destination().order, 2);  // kept; the logger then discards
}

}  // namespace
}  // namespace logger
