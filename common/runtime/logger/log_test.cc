/*
 * Tests the line format of Log, its level threshold, how it finds the calling line, and how its
 * output is replaced. A Recorder keeps each write on its own, so a line that took more than one
 * write shows up. Lines are compared after a 27-character time field that is checked only for
 * shape. The caller field is "log_test.cc:LINE:", built by location from a __LINE__ taken on the
 * same source line as the logging call.
 */
#include "common/runtime/logger/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace logger {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Keeps each write apart, so a line written in pieces would show.
class Recorder final : public util::WriteCloser {
 public:
  // Returns an empty Status, which the logger reads as success.
  exception::Status Write(std::string_view data) override {
    writes.emplace_back(data);
    return {};
  }
  // Counts closes, so the tests can show that Log never closes a writer handed to SetWriter.
  exception::Status Close() override {
    ++closes;
    return {};
  }
  std::vector<std::string> writes;
  int closes = 0;
};

// An argument that counts how often it is formatted.
struct Counted {
  // Points at a counter owned by the test, so the count can still be read after the argument has
  // been formatted.
  int* formatted;
  // Called only when the argument is formatted, so the count shows whether a call below the
  // threshold did any formatting work.
  void AppendText(std::string& out, bool) const {
    ++*formatted;
    out.append("counted");
  }
};

// DISCARD keeps the logger from creating files; a default LogLevel is unset, and CallDepth 0
// reports the direct caller.
Config testConfig(LogLevel level = {}, int callDepth = 0) {
  Config c;
  c.ServiceName = "PATCHING-PLUGIN";
  c.Destination = DISCARD;
  c.LogLevel = level;
  c.CallDepth = callDepth;
  return c;
}

// True when `line` starts with "yyyy/mm/dd hh:mm:ss.uuuuuu ".
bool startsWithTimeField(std::string_view line) {
  // Each 'd' needs a digit and every other character must match exactly; for example, "2024/05/06
  // 07:08:09.010000 " passes.
  constexpr std::string_view kShape = "dddd/dd/dd dd:dd:dd.dddddd ";
  if (line.size() < kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    // A letter in a digit position or '-' in place of '/' fails.
    if (kShape[i] == 'd' ? !digit : line[i] != kShape[i]) return false;
  }
  return true;
}

// The line after its time field, whose shape is checked here.
std::string afterTime(const std::string& line) {
  EXPECT_TRUE(startsWithTimeField(line)) << line;
  // 27 is the length of kShape; a shorter line is returned whole, because substr(27) would throw,
  // and the comparison then fails with the line shown.
  return line.size() >= 27 ? line.substr(27) : line;
}

std::string location(int line) { return "log_test.cc:" + std::to_string(line) + ":"; }

class LogTest : public ::testing::Test {
 protected:
  // Replaces the DISCARD output of testConfig with the recorder before every test.
  void SetUp() override { log.SetWriter(out); }

  // The caller field of the only line written so far.
  std::string callerOfOnlyLine() {
    EXPECT_EQ(out.writes.size(), 1u);
    if (out.writes.empty()) return {};
    std::istringstream fields(afterTime(out.writes[0]));
    std::string host, service, caller;
    // Reading with >> skips runs of blanks, so the caller is the third token.
    fields >> host >> service >> caller;  // the transaction id is empty in these calls
    return caller;
  }

  // "node7" is the host name, the first field after the time.
  Log log{testConfig(), "node7"};
  Recorder out;
};

TEST_F(LogTest, LinesHaveTheHeaderThenTheMessageInOneWrite) {
  struct Case {
    const char* name;
    std::function<void(Log&)> call;
    int line;
    std::string want;  // "@" stands for the caller field
  };
  // Each lambda sits on the same source line as its __LINE__, so the caller Log reports is that
  // line. The level is padded to six characters and then followed by a blank, which gives "INFO
  // " and "ERROR  ". An empty code therefore leaves three blanks after ERROR. "Err%s" takes "X"
  // and "at %d" then takes 3, because code and format read from one argument list.
  const Case cases[] = {
      {"info with an argument", [](Log& l) { l.Info("a1b2c3", "Processing %s", "install"); }, __LINE__,
       "node7 PATCHING-PLUGIN a1b2c3 @ INFO   Processing install\n"},
      {"empty transaction id leaves two blanks", [](Log& l) { l.Info("", "hello"); }, __LINE__,
       "node7 PATCHING-PLUGIN  @ INFO   hello\n"},
      {"warn", [](Log& l) { l.Warn("t", "careful"); }, __LINE__, "node7 PATCHING-PLUGIN t @ WARN   careful\n"},
      {"error puts the code first",
       [](Log& l) { l.Error("t", "ErrRequestNotReceive", "Error while handle request"); }, __LINE__,
       "node7 PATCHING-PLUGIN t @ ERROR  ErrRequestNotReceive Error while handle request\n"},
      {"error with an empty code", [](Log& l) { l.Error("t", "", "msg"); }, __LINE__,
       "node7 PATCHING-PLUGIN t @ ERROR   msg\n"},
      {"a directive in the code is formatting", [](Log& l) { l.Error("t", "Err%d", "failed"); }, __LINE__,
       "node7 PATCHING-PLUGIN t @ ERROR  Err%!d(MISSING) failed\n"},
      {"code and format share the arguments", [](Log& l) { l.Fatal("t", "Err%s", "at %d", "X", 3); }, __LINE__,
       "node7 PATCHING-PLUGIN t @ FATAL  ErrX at 3\n"},
      {"format without arguments is still applied", [](Log& l) { l.Info("t", "100%% sure"); }, __LINE__,
       "node7 PATCHING-PLUGIN t @ INFO   100% sure\n"},
      {"message ending in a line feed gets no second", [](Log& l) { l.Info("t", "done\n"); }, __LINE__,
       "node7 PATCHING-PLUGIN t @ INFO   done\n"},
      {"empty message", [](Log& l) { l.Info("t", ""); }, __LINE__, "node7 PATCHING-PLUGIN t @ INFO   \n"},
      {"line feeds inside stay", [](Log& l) { l.Info("t", "a\nb"); }, __LINE__,
       "node7 PATCHING-PLUGIN t @ INFO   a\nb\n"},
  };
  for (const Case& c : cases) {
    out.writes.clear();
    c.call(log);
    // ASSERT stops the loop when a line arrived in more than one write, since the other checks
    // would then be meaningless.
    ASSERT_EQ(out.writes.size(), 1u) << c.name;
    std::string want = c.want;
    // Only the first '@' is replaced; each expected line has exactly one.
    want.replace(want.find('@'), 1, location(c.line));
    EXPECT_EQ(afterTime(out.writes[0]), want) << c.name;
  }
}

// Each level is called once with a Counted argument, and the format count must equal the number of
// lines, so levels above the threshold are dropped before any formatting. OFF writes nothing, and
// each step down the list from FATAL to TRACE adds one level.
TEST(LogThresholdTest, OnlyLevelsUpToTheThresholdAreWrittenOrFormatted) {
  struct Case {
    LogLevel threshold;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {{}, {"FATAL", "ERROR", "WARN", "INFO"}},  // unset reads as INFO
      {OFF, {}},
      {FATAL, {"FATAL"}},
      {ERROR, {"FATAL", "ERROR"}},
      {WARN, {"FATAL", "ERROR", "WARN"}},
      {INFO, {"FATAL", "ERROR", "WARN", "INFO"}},
      {DEBUG, {"FATAL", "ERROR", "WARN", "INFO", "DEBUG"}},
      {TRACE, {"FATAL", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"}},
  };
  for (const Case& c : cases) {
    Log log(testConfig(c.threshold), "node7");
    Recorder out;
    log.SetWriter(out);
    int formatted = 0;
    Counted arg{&formatted};
    // Fatal only logs here; the loop carries on after it.
    log.Fatal("", "ErrX", "%v", arg);
    log.Error("", "ErrX", "%v", arg);
    log.Warn("", "%v", arg);
    log.Info("", "%v", arg);
    log.Debug("", "%v", arg);
    log.Trace("", "%v", arg);

    std::vector<std::string> levels;
    for (const std::string& line : out.writes) {
      std::istringstream fields(afterTime(line));
      std::string host, service, caller, level;
      // With the empty transaction id, the level is the fourth token.
      fields >> host >> service >> caller >> level;
      levels.push_back(level);
    }
    std::string name(c.threshold.IsSet() ? c.threshold.value : "unset");
    EXPECT_THAT(levels, ElementsAreArray(c.written)) << name;
    EXPECT_EQ(formatted, static_cast<int>(c.written.size())) << name;
    // When the threshold is unset, LogLevel() reports INFO's order, as an unset level is read as
    // INFO.
    EXPECT_EQ(log.LogLevel().order, c.threshold.IsSet() ? c.threshold.order : INFO.order) << name;
  }
}

// Helpers that log on behalf of their caller. The first may be inlined by
// the compiler; inlined calls still count as callers.
void warnForCaller(Log& log, int extraDepth) { log.WarnWithLevel("", extraDepth, "on behalf"); }
// noinline keeps this frame on the stack, so the configured depth has a frame of its own to skip.
[[gnu::noinline]] void infoFromHelper(Log& log) { log.Info("", "from helper"); }
// Depth 2 skips both warnForCaller and this function, so the reported line is the one that called
// warnTwoUp.
[[gnu::noinline]] void warnTwoUp(Log& log) { warnForCaller(log, 2); }

TEST_F(LogTest, WithLevelZeroReportsTheSameCallerAsThePlainForm) {
  // The statement and __LINE__ share a line, so the reported caller and location(line) refer to
  // the same place.
  log.InfoWithLevel("", 0, "here"); const int line = __LINE__;
  EXPECT_EQ(callerOfOnlyLine(), location(line));
}

TEST_F(LogTest, WithLevelOneReportsWhereTheHelperWasCalled) {
  warnForCaller(log, 1); const int line = __LINE__;
  EXPECT_EQ(callerOfOnlyLine(), location(line));
}

TEST_F(LogTest, WithLevelTwoReportsTwoCallersUp) {
  warnTwoUp(log); const int line = __LINE__;
  EXPECT_EQ(callerOfOnlyLine(), location(line));
}

// With CallDepth 5, a log call made inside infoFromHelper is reported at the test's line that
// called the helper.
TEST(LogCallerTest, ConfiguredDepthFiveReportsTheCallersCaller) {
  Log log(testConfig(INFO, 5), "node7");
  Recorder out;
  log.SetWriter(out);
  infoFromHelper(log); const int line = __LINE__;
  ASSERT_EQ(out.writes.size(), 1u);
  // HasSubstr is used because the time field changes; the blanks around the caller keep a longer
  // line number from matching.
  EXPECT_THAT(out.writes[0], HasSubstr(" " + location(line) + " INFO   from helper\n"));
}

TEST(LogCallerTest, DepthBeyondTheStackReadsUnknown) {
  Log log(testConfig(INFO, 100000), "node7");
  Recorder out;
  log.SetWriter(out);
  log.Info("", "lost");
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_EQ(afterTime(out.writes[0]), "node7 PATCHING-PLUGIN  ????:0: INFO   lost\n");
}

TEST_F(LogTest, ReplacingTheOutputNeverClosesAGivenStream) {
  Recorder first, second;
  log.SetWriter(first);
  log.Info("", "one");
  (void)log.GetWriter().Close();
  log.SetWriter(second);
  log.Info("", "two");
  // Reconfiguring with DISCARD picks the output again, so "dropped" reaches neither recorder.
  log.Reconfigure(testConfig());
  log.Info("", "dropped");

  // first is still at 0 even after GetWriter().Close(), so closing the writer that Log hands back
  // does not reach the stream that was given to it.
  EXPECT_EQ(first.closes, 0);
  EXPECT_EQ(second.closes, 0);
  EXPECT_EQ(out.closes, 0);
  ASSERT_EQ(first.writes.size(), 1u);
  EXPECT_THAT(first.writes[0], HasSubstr("INFO   one\n"));
  ASSERT_EQ(second.writes.size(), 1u);
  EXPECT_THAT(second.writes[0], HasSubstr("INFO   two\n"));
}

using testsupport::TempDir;

// A FILE destination at `file`, with all other settings taken from testConfig.
Config fileConfig(const std::filesystem::path& file) {
  Config c = testConfig();
  c.FileName = file.string();
  c.Destination = FILE;
  return c;
}

// Reads the whole file; a file that is missing reads as "".
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The Debug call is below the INFO threshold, and since nothing is written, not even the logs
// directory is created.
TEST(LogFileTest, ALoggerThatNeverWritesCreatesNothing) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  {
    Log log(fileConfig(dir / "logs/app.log"), "node7");
    log.Debug("", "below the threshold");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "logs"));
}

// The file is read while the logger is still alive, so the first line must already be in it. Once
// SetWriter is called, lines go only to the recorder.
TEST(LogFileTest, LinesReachTheFileUntilTheOutputIsReplaced) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::filesystem::path file = dir / "app.log";
  Log log(fileConfig(file), "node7");
  log.Info("tx", "to the file");
  Recorder out;
  log.SetWriter(out);
  log.Info("tx", "to the stream");

  std::string written = contents(file);
  EXPECT_THAT(written, HasSubstr(" node7 PATCHING-PLUGIN tx log_test.cc:"));
  EXPECT_THAT(written, HasSubstr(" INFO   to the file\n"));
  EXPECT_THAT(written, ::testing::Not(HasSubstr("to the stream")));
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_THAT(out.writes[0], HasSubstr("to the stream"));
}

}  // namespace
}  // namespace logger
