// The build's identity as the command line shows it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/plugin_run.h"

namespace blackbox {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs the plugin in the given directory with extra environment pairs, failing over to a timeout
// after 30 seconds so a run that blocks on the open stdin shows up as timedOut instead of hanging
// the test.
RunResult runIn(const TempDir& dir, std::vector<std::string> args,
                std::vector<std::pair<std::string, std::string>> env = {}) {
  RunOptions options;
  options.args = std::move(args);
  options.workDir = dir.path();
  options.keepStdinOpen = true;  // nothing may wait for a request
  options.timeout = std::chrono::seconds(30);
  options.env = std::move(env);
  return RunPlugin(options);
}

TEST(Version, PrintsOneRecordAndNothingElse) {
  TempDir dir;  // holds no configuration: none may be read
  // The Kolkata zone has a fixed +05:30 offset, so the running_since pattern below proves the
  // timestamp uses the local zone.
  auto r = runIn(dir, {"Version", dir / "plugin.log"}, {{"TZ", "Asia/Kolkata"}});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  // lastModifiedOn must be the zero time exactly; compiled_on may be UTC or any offset;
  // running_since may carry up to nine fractional digits.
  std::regex record(
      R"re(\{"name":"patching-plugin","file_version":"\d+\.\d+\.\d+\.\d+","product_version":"[^"]*",)re"
      R"re("lastModifiedOn":"0001-01-01T00:00:00Z","build_sha":"[0-9a-f]*",)re"
      R"re("compiled_on":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)",)re"
      R"re("running_since":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?\+05:30"\})re");
  // regex_match needs the whole output to match, so a trailing newline or any extra text fails.
  EXPECT_TRUE(std::regex_match(r.out, record)) << r.out;
}

TEST(Version, LowerCaseIsAConfigurationPath) {
  TempDir dir;
  // Lower-case "version" is not the command, so it is taken as a config path, yet the exit status
  // stays 0.
  auto r = runIn(dir, {"version", dir / "plugin.log"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_THAT(r.out, StartsWith("Error while reading config: "));
  EXPECT_THAT(r.out, HasSubstr("version"));
}

TEST(Version, FlagsShowTheSameIdentity) {
  TempDir dir;
  // Each spelling must print the same single line, newline included.
  for (std::string flag : {"--version", "-v", "-version"}) {
    auto r = runIn(dir, {flag});
    EXPECT_EQ(r.exitStatus, 0) << flag;
    EXPECT_EQ(r.out, "patching-plugin version 1.0.0.0\n") << flag;
  }
  auto help = runIn(dir, {"--help"});
  for (const char* piece : {"NAME:", "patching-plugin - Patching plugin for managed Linux devices", "VERSION:",
                            "1.0.0.0", "COMMANDS:", "Version, Version", "Binary Version Information",
                            "GLOBAL OPTIONS:", "COPYRIGHT:"})
    EXPECT_THAT(help.out, HasSubstr(piece));

  // Both forms show the command's help only, so the JSON record must not appear.
  for (std::vector<std::string> args : {std::vector<std::string>{"help", "Version"},
                                        std::vector<std::string>{"Version", "--help"}}) {
    auto r = runIn(dir, args);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_THAT(r.out, HasSubstr("Binary Version Information"));
    EXPECT_THAT(r.out, Not(HasSubstr("\"file_version\"")));
  }
}

}  // namespace
}  // namespace blackbox
