/*
 * Tests the script run path and how check outcomes become agent texts. Run builds an install
 * message with a bash body and prepares its arguments with createScriptArguments. It then writes
 * the body to the prepared script file and calls runCommand with a time limit, a size cap and a
 * captured logger. The cases compare standard output, standard error, the returned error and the
 * ERROR log lines. ValidateResponse then feeds hand-made RunOutput values through
 * validateResponse.
 */
#include "src/handler/script_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "src/handler/script_folder.h"
#include "src/handler/task_test_support.h"

namespace handler {
namespace {

using namespace std::chrono_literals;
using testing::CapturedLog;
using testing::InWorkDir;
using testing::WriteText;

// 1 << 20 is 1,048,576, passed to runCommand next to the time limit; every script here prints only
// a few bytes.
constexpr std::size_t kCap = 1 << 20;

class ScriptRunTest : public InWorkDir {
 protected:
  // Prepares a bash script with `body` and runs it with `limit`.
  RunOutput Run(const std::string& body, std::chrono::nanoseconds limit = 30s, std::string filePath = "") {
    patching::InstallInputMessage message;
    message.Script.Executor = "bash";
    message.Script.Body = body;
    message.FilePath = std::move(filePath);
    // If preparation fails, the expectation records it and an empty RunOutput comes back, so the
    // caller's own checks fail instead of dereferencing nothing.
    auto prepared = createScriptArguments(message);
    EXPECT_TRUE(prepared);
    if (!prepared) return {};
    // The script is put on disk at the prepared name before runCommand gets the prepared
    // arguments.
    WriteText(prepared->ScriptFileName, body);
    // "tx-run" is the transaction identifier the time-limit test expects on its logged error.
    return runCommand(message, *prepared, limit, kCap, log.log(), "tx-run");
  }

  CapturedLog log;
};

// A script that fails to parse is reported as standard error "Exit code: 1" with no error, unlike
// a script that runs and exits non-zero.
TEST_F(ScriptRunTest, Outcomes) {
  struct Case {
    const char* name;
    std::string body;
    std::string stdoutText, stderrText;
    const char* error;  // nullptr: none
  } cases[] = {
      {"clean run", "echo out; echo err >&2", "out\n", "err\n", nullptr},
      {"failing run keeps both streams", "echo partial; exit 4", "partial\n", "", "exit status 4"},
      {"syntax error stops before the run", "echo never\nif then fi (", "", "Exit code: 1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutput out = Run(c.body);
    EXPECT_EQ(out.stdoutText, c.stdoutText);
    EXPECT_EQ(out.stderrText, c.stderrText);
    if (c.error) {
      ASSERT_TRUE(out.error);
      EXPECT_EQ(out.error->message(), c.error);
    } else {
      EXPECT_FALSE(out.error) << out.error->message();
    }
  }
  // None of these outcomes may log at ERROR; only the time limit does.
  EXPECT_TRUE(log.At("ERROR").empty());
}

// A missing downloaded file gives "Exit code: 2" and no error, and the script is not run; once the
// file exists, the same script runs and creates "ran".
TEST_F(ScriptRunTest, MissingDownloadedFileStopsBeforeTheRun) {
  RunOutput out = Run("touch ran", 30s, "downloaded.bin");
  EXPECT_EQ(out.stderrText, "Exit code: 2");
  EXPECT_FALSE(out.error);
  EXPECT_NE(::access("ran", F_OK), 0) << "the script must not run";

  WriteText("downloaded.bin", "x");
  out = Run("touch ran", 30s, "downloaded.bin");
  EXPECT_EQ(out.stderrText, "");
  EXPECT_EQ(::access("ran", F_OK), 0);
}

// The 2s limit cuts "sleep 30" short, yet the output printed before the kill is kept, and the run
// ends with the text "Exit code: 1460".
TEST_F(ScriptRunTest, TimeLimitKillsTheRunAndIsLogged) {
  RunOutput out = Run("echo started; sleep 30", 2s);
  EXPECT_EQ(out.stdoutText, "started\n");
  EXPECT_EQ(out.stderrText, "Exit code: 1460");
  EXPECT_FALSE(out.error);
  auto errors = log.At("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, "tx-run");
  EXPECT_EQ(errors[0].second, "Command timed out command: bash, timeout: 2s");
}

// Only an error with empty standard error stays an error; a missing interpreter becomes "Exit
// code: 3", and any standard error text becomes "Exit code: 1".
TEST(ValidateResponse, MapsCheckOutcomesToAgentTexts) {
  struct Case {
    const char* name;
    RunOutput check;
    std::string stderrText;
    bool error;
  } cases[] = {
      {"clean check passes through", RunOutput{"", "", std::nullopt}, "", false},
      {"interpreter missing",
       RunOutput{"", "", exception::Error(R"(exec: "pwsh": executable file not found in $PATH)")}, "Exit code: 3",
       false},
      {"complaint on standard error", RunOutput{"", "line 2: syntax error", std::nullopt}, "Exit code: 1", false},
      {"other failure with standard error", RunOutput{"", "boom", exception::Error("exit status 2")}, "Exit code: 1",
       false},
      {"other failure alone stays", RunOutput{"", "", exception::Error("exit status 2")}, "", true},
  };
  // Not const, because each check is moved into validateResponse.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutput out = validateResponse(std::move(c.check));
    EXPECT_EQ(out.stderrText, c.stderrText);
    EXPECT_EQ(out.error.has_value(), c.error);
  }
}

}  // namespace
}  // namespace handler
