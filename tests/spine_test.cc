// The plugin as the agent sees it: start-up failures, the request server's
// error responses, the response layout, routing, and postpone end to end.

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <cstdlib>
#include <regex>

#include "tests/support/plugin_run.h"

namespace blackbox {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kPostponePath = "/patching/patching/postpone";

// Each test gets a fresh TempDir; run() writes a config there and starts the plugin in it, with
// the config and log paths as arguments unless args is given.
class Spine : public ::testing::Test {
 protected:
  RunResult run(std::string input, std::string extraConfig = {}, std::vector<std::string> args = {}) {
    std::string cfg = WriteConfig(dir, extraConfig);
    RunOptions options;
    // Given args replace both default arguments entirely.
    options.args = args.empty() ? std::vector<std::string>{cfg, dir / "plugin.log"} : args;
    options.input = std::move(input);
    options.workDir = dir.path();
    return RunPlugin(options);
  }
  std::string log() { return ReadFileText(dir / "plugin.log"); }

  TempDir dir;
};

// Builds the exact bytes of an error response with headers in the order the plugin writes them;
// X-Request-Id is empty here even when the request carried one, as the 404 case shows.
std::string errorResponse(std::string_view status, std::string_view code, std::string_view body) {
  std::string r = "HTTP/1.1 ";
  r.append(status).append("\r\nConnection: close\r\nContent-Type: text/plain\r\n");
  r.append("Kestrivan-Plugin-Broker-Path: /errors\r\nKestrivan-Plugin-Error-Code: ").append(code);
  r.append("\r\nX-Request-Id: \r\n\r\n").append(body);
  return r;
}

TEST_F(Spine, UnmatchedPathIsAnswered404) {
  // Matching is exact and case-sensitive: a trailing slash, uppercase letters or an extra segment
  // all miss.
  for (std::string target : {"/nowhere", "/patching/patching/postpone/", "/PATCHING/patching/postpone",
                             "/patching/patching/postpone/extra"}) {
    auto r = run(MakeRequest("POST", target, {{"X-Request-Id", "tx-1"}}));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, errorResponse("404 Not Found", "ErrInvalidPluginPath", "ErrInvalidPluginPath")) << target;
  }
}

TEST_F(Spine, TimeLimitWithoutRequestIsAnswered500Once) {
  std::string cfg = WriteConfig(dir, R"("requestTimeout":"300ms")");
  RunOptions options;
  options.args = {cfg, dir / "plugin.log"};
  options.keepStdinOpen = true;
  // keepStdinOpen leaves this header block unfinished with input still open, so only the 300 ms
  // limit ends the wait; timedOut false shows the plugin answered well before the 20 s run limit.
  options.input = "POST /patching/patching/postpone HTTP/1.1\r\nHost: x\r\n";  // never finished
  options.workDir = dir.path();
  options.timeout = std::chrono::seconds(20);
  auto r = RunPlugin(options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 0);
  // The whole output equals one error response, so the error is written exactly once.
  EXPECT_EQ(r.out, errorResponse("500 Internal Server Error", "ErrRequestNotReceive", "ErrRequestNotReceive"));
  EXPECT_THAT(log(), HasSubstr("ERROR  ErrRequestNotReceive Error while handle request"));
}

TEST_F(Spine, ZeroOrNegativeTimeLimitAnswersAtOnce) {
  // No input is sent and stdin stays open, so only a limit of zero or less can make the plugin
  // answer at once.
  for (std::string limit : {"0", "-1s"}) {
    std::string cfg = WriteConfig(dir, R"("requestTimeout":")" + limit + "\"");
    RunOptions options;
    options.args = {cfg, dir / "plugin.log"};
    options.keepStdinOpen = true;
    options.workDir = dir.path();
    options.timeout = std::chrono::seconds(20);
    auto r = RunPlugin(options);
    EXPECT_EQ(r.out, errorResponse("500 Internal Server Error", "ErrRequestNotReceive", "ErrRequestNotReceive"));
  }
}

// A time limit beyond the clock's range means no practical limit: the
// request is served, not refused at once.
TEST_F(Spine, HugeTimeLimitStillServesTheRequest) {
  // The largest duration the configuration accepts, the same value as in the install time-limit
  // test.
  auto r = run(MakeRequest("POST", kPostponePath, {{"Kestrivan-Plugin-Task-Input", Base64("{}")}}),
               R"("requestTimeout":"2562047h47m16.854775807s")");
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(Spine, UnreadableRequestIsAnsweredWithCodedError) {
  struct Case {
    std::string name, input, cause;
  } cases[] = {
      {"empty input", "", "EOF"},
      {"garbage", "\x01\x02 garbage\r\n\r\n", ""},
      {"request line without version", "POST /patching/install\r\n\r\n", ""},
      {"header without colon", "POST / HTTP/1.1\r\nHost x\r\n\r\n", ""},
      {"conflicting lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", ""},
      {"truncated header block", "POST / HTTP/1.1\r\nHost: x\r\n", ""},
  };
  // Every unreadable request answers 500 with ErrPatchingMsgListener, and the body starts with the
  // code followed by the frames.
  for (const auto& c : cases) {
    auto r = run(c.input, R"("requestTimeout":"20s")");
    EXPECT_EQ(r.exitStatus, 0) << c.name;
    auto p = ParseResponse(r.out);
    ASSERT_TRUE(p.wellFormed) << c.name << ": " << r.out;
    EXPECT_EQ(p.statusLine, "HTTP/1.1 500 Internal Server Error") << c.name;
    EXPECT_EQ(p.Header("Kestrivan-Plugin-Error-Code"), "ErrPatchingMsgListener") << c.name;
    EXPECT_EQ(p.Header("Kestrivan-Plugin-Broker-Path"), "/errors");
    EXPECT_EQ(p.Header("Content-Type"), "text/plain");
    EXPECT_THAT(p.body, StartsWith("ErrPatchingMsgListener\n\t\t")) << c.name;
    // The first frame is the request server's receiving function.
    EXPECT_THAT(p.body, HasSubstr("receiveRequest")) << c.name;
    // Only empty input has a cause to check: its body ends with EOF on a line of its own.
    if (!c.cause.empty()) {
      EXPECT_TRUE(p.body.ends_with("\n" + c.cause + "\n")) << p.body;
    }
  }
}

TEST_F(Spine, PostponeEndToEnd) {
  auto input = Base64(R"({"anything":[1,2,3]})");
  // Lowercase header names and a query string are accepted, and the query does not affect routing.
  auto r = run(MakeRequest("POST", std::string(kPostponePath) + "?a=b",
                           {{"x-request-id", "tx-42"}, {"kestrivan-plugin-task-input", input}}));
  EXPECT_EQ(r.exitStatus, 0);
  // timestampUTC may carry one to nine fractional digits or none, and metadata is empty because
  // the input has none.
  std::regex layout(
      "HTTP/1\\.1 200 OK\r\nConnection: close\r\nContent-Type: text/json\r\n"
      "Kestrivan-Plugin-Broker-Path: /patching_postpone_result\r\nKestrivan-Plugin-Persist-Data: true\r\n"
      "X-Request-Id: tx-42\r\n\r\n"
      "\\{\"timestampUTC\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{1,9})?Z\",\"metadata\":\"\"\\}");
  EXPECT_TRUE(std::regex_match(r.out, layout)) << r.out;
  // The first line of the task carries no transaction identifier yet.
  EXPECT_THAT(log(), HasSubstr("PATCHING-PLUGIN  postpone.cc:"));
  EXPECT_THAT(log(), HasSubstr("DEBUG  Received postpone call"));
}

TEST_F(Spine, TaskInputFromBodyWithLineBreaks) {
  // "{}   " is 5 bytes, which base64-encode to 8 characters; a CRLF after the first two characters
  // shows that line breaks inside the body are skipped.
  std::string b64 = Base64("{}   ");
  std::string folded = b64.substr(0, 2) + "\r\n" + b64.substr(2);
  auto r = run(MakeRequest("POST", kPostponePath, {{"X-Request-Id", "t"}}, folded));
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 200 OK\r\n"));
  // Absolute URL targets match on their path.
  r = run(MakeRequest("POST", std::string("http://agent.local") + kPostponePath, {}, Base64("null")));
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(Spine, HandlerErrorIsAnswered500WithItsText) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string codePrefix;
  } cases[] = {
      {"no task input", {}, "taskInput is blank"},
      {"empty header", {{"Kestrivan-Plugin-Task-Input", ""}}, "taskInput is blank"},
      {"not base64", {{"Kestrivan-Plugin-Task-Input", "%%%"}}, "illegal base64"},
      {"array", {{"Kestrivan-Plugin-Task-Input", Base64("[1]")}}, "json"},
  };
  for (const auto& c : cases) {
    auto r = run(MakeRequest("POST", kPostponePath, c.headers));
    auto p = ParseResponse(r.out);
    EXPECT_EQ(p.statusLine, "HTTP/1.1 500 Internal Server Error") << c.name;
    EXPECT_THAT(p.Header("Kestrivan-Plugin-Error-Code"), StartsWith(c.codePrefix)) << c.name;
    // The body repeats the code header exactly.
    EXPECT_EQ(p.body, p.Header("Kestrivan-Plugin-Error-Code")) << c.name;
    EXPECT_EQ(p.Header("X-Request-Id"), "");
    EXPECT_EQ(p.Header("Kestrivan-Plugin-Persist-Data"), "");
  }
}

TEST_F(Spine, BodyShorterThanItsLengthFailsTheTask) {
  // The body ends after 5 of the 100 announced bytes, and the task fails with an error whose text
  // contains EOF.
  std::string input = "POST /patching/patching/postpone HTTP/1.1\r\nContent-Length: 100\r\n\r\nshort";
  auto r = run(input, R"("requestTimeout":"20s")");
  auto p = ParseResponse(r.out);
  EXPECT_EQ(p.statusLine, "HTTP/1.1 500 Internal Server Error");
  EXPECT_THAT(p.Header("Kestrivan-Plugin-Error-Code"), HasSubstr("EOF"));
}

TEST_F(Spine, StartupFailures) {
  // A configuration that cannot be read: one line, no line feed, no response.
  RunOptions missing;
  missing.args = {dir / "absent.json", dir / "plugin.log"};
  auto r = RunPlugin(missing);
  // The exit status is 0 even though start-up failed, and the message goes to stdout with no line
  // feed.
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_THAT(r.out, StartsWith("Error while reading config: "));
  EXPECT_THAT(r.out, HasSubstr("absent.json"));
  EXPECT_FALSE(r.out.ends_with("\n"));
  EXPECT_THAT(log(), HasSubstr("Unable to process Request"));

  // 2147483648 is one more than the largest signed 32-bit value, and the config holding it is
  // refused.
  WriteFileText(dir / "bad.json", R"({"oldLogFileToKeep": 2147483648})");
  RunOptions bad;
  bad.args = {dir / "bad.json", dir / "plugin.log"};
  r = RunPlugin(bad);
  EXPECT_THAT(r.out, StartsWith("Error while reading config: "));

  // A valid object followed by other text is accepted.
  WriteFileText(dir / "trailing.json",
                ReadFileText(WriteConfig(dir, R"("requestTimeout":"20s")")) + " trailing text {");
  // The file is a valid config object followed by other text, and the request is still served.
  RunOptions trailing;
  trailing.args = {dir / "trailing.json", dir / "plugin.log"};
  trailing.input = MakeRequest("POST", kPostponePath, {}, Base64("{}"));
  r = RunPlugin(trailing);
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 200 OK\r\n"));
}

// Each of these once grew without bound or blocked for ever.
TEST_F(Spine, ConfigurationThatIsNoSmallRegularFileFailsAtOnce) {
  // A FIFO would block waiting for a writer and /dev/zero never ends; both are refused as not
  // regular files.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.json");
  // 1 MiB of spaces plus the two braces is 2 bytes over the 1048576-byte limit.
  WriteFileText(dir / "huge.json", "{" + std::string(1 << 20, ' ') + "}");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {dir / "fifo.json", "read " + dir / "fifo.json" + ": not a regular file"},
      {dir / "folder.json", "read " + dir / "folder.json" + ": is a directory"},
      {dir / "huge.json", "read " + dir / "huge.json" + ": larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RunOptions options;
    options.args = {c.path, dir / "plugin.log"};
    options.timeout = std::chrono::seconds(60);
    auto r = RunPlugin(options);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "Error while reading config: " + c.reason);
  }
}

TEST_F(Spine, BodyLongerThanTheLimitIsRefusedUnread) {
  // No body follows the header, so a 500 here shows the refusal rests on Content-Length alone.
  auto r = run("POST /patching/patching/postpone HTTP/1.1\r\nContent-Length: 268435457\r\n\r\n",
               R"("requestTimeout":"20s")");
  auto p = ParseResponse(r.out);
  EXPECT_EQ(p.statusLine, "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(p.Header("Kestrivan-Plugin-Error-Code"), "ErrPatchingMsgListener");
  EXPECT_THAT(p.body, HasSubstr("request body too large: Content-Length 268435457"));
}

TEST_F(Spine, RunningOutOfMemoryIsAnsweredWithAnError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
  // The task input comes as a body, which the task reads whole into memory.
  std::string input = "POST /patching/patching/postpone HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n";
  // A 100 MB body read whole into memory under a 128 MiB address-space cap cannot fit, and the
  // plugin answers with an out-of-memory error instead of dying.
  input.append(100000000, 'A');
  RunOptions options;
  options.args = {WriteConfig(dir, R"("requestTimeout":"60s")"), dir / "plugin.log"};
  options.input = std::move(input);
  options.addressSpaceLimit = std::uint64_t{128} << 20;
  auto r = RunPlugin(options);
  EXPECT_EQ(r.exitStatus, 0);
  auto p = ParseResponse(r.out);
  EXPECT_EQ(p.statusLine, "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(p.Header("Kestrivan-Plugin-Error-Code"), "out of memory");
  EXPECT_EQ(p.Header("Kestrivan-Plugin-Broker-Path"), "/errors");
}

TEST_F(Spine, ShellFlagsAndHelp) {
  RunOptions flag;
  // An undefined flag prints usage with exit status 0, while "help nope" below exits with 3.
  flag.args = {"-x", dir / "plugin.log"};
  auto r = RunPlugin(flag);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_THAT(r.out, StartsWith("Incorrect Usage. flag provided but not defined: -x\n\n"));
  EXPECT_THAT(r.out, HasSubstr("NAME:"));

  RunOptions noTopic;
  noTopic.args = {"help", "nope", dir / "plugin.log"};
  r = RunPlugin(noTopic);
  EXPECT_EQ(r.exitStatus, 3);
  EXPECT_THAT(r.err, HasSubstr("No help topic for 'nope'"));

  // Each spelling of help prints all five sections and exits 0.
  for (std::string h : {"-h", "--help", "-help", "help", "h"}) {
    RunOptions help;
    help.args = {h};
    help.workDir = dir.path();
    r = RunPlugin(help);
    EXPECT_EQ(r.exitStatus, 0) << h;
    for (const char* section : {"NAME:", "USAGE:", "VERSION:", "COMMANDS:", "GLOBAL OPTIONS:"})
      EXPECT_THAT(r.out, HasSubstr(section)) << h;
  }
}

TEST_F(Spine, LoggerThatCannotBeCreated) {
  // A process named like the logger registered before start-up cannot register its own.
  RunOptions options;
  // The error message names the logger by the base name of argv0.
  options.argv0 = "/opt/Discard-Logger";
  options.args = {dir / "cfg.json", dir / "plugin.log"};
  auto r = RunPlugin(options);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "Error while initializing a logger: LoggerAlreadyInitialized for name :: Discard-Logger and File :: " +
                       (dir / "plugin.log"));
}

TEST_F(Spine, ExecutableFolderThatCannotBeResolvedExitsWithOne) {
  // Started by a relative name from a working directory that no longer exists.
  std::string cmd = "cd '" + dir.path() + "' && mkdir gone && cd gone && rmdir ../gone && " +
                    "exec -a ./patching-plugin '" + PluginBinary() + "' cfg.json </dev/null >/dev/null 2>&1";
  // std::system returns a wait status; because of exec, the bash exit it carries is the plugin's
  // own.
  int status = std::system(("bash -c \"" + cmd + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(Spine, LogFileBesideTheExecutableWhenNotNamed) {
  std::string cfg = WriteConfig(dir, R"("requestTimeout":"20s")");
  RunOptions options;
  // With no log argument, the log is written in the folder of argv0 as patching_agent_plugin.log.
  options.argv0 = dir / "bin/patching-plugin";
  options.args = {cfg};
  options.input = MakeRequest("POST", kPostponePath, {}, Base64("{}"));
  auto r = RunPlugin(options);
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 200 OK"));
  EXPECT_THAT(ReadFileText(dir / "bin/patching_agent_plugin.log"), HasSubstr("Received postpone call"));
}

TEST_F(Spine, RoutesFromTheConfiguration) {
  // Two tasks on one path: the first registered (install) answers.
  std::string cfg = R"({"pluginPath":{"install":"/same","postpone":"/same","assessment":"/a/{kind}/{n:[0-9]+}"},)"
                    R"("agentPath":{"assessment":"/r"},"requestTimeout":"20s"})";
  WriteFileText(dir / "routes.json", cfg);
  RunOptions options;
  options.args = {dir / "routes.json", dir / "plugin.log"};
  options.workDir = dir.path();
  options.input = MakeRequest("POST", "/same", {{"Kestrivan-Plugin-Task-Input", Base64("{}")}});
  auto p = ParseResponse(RunPlugin(options).out);
  // "executionID is blank" is the install task's refusal, so install answered /same.
  EXPECT_EQ(p.Header("Kestrivan-Plugin-Error-Code"), "executionID is blank");

  // Template variables: one segment each, the second a pattern.
  struct Case {
    std::string target, status;
  } cases[] = {{"/a/winget/12", "HTTP/1.1 204 No Content"},
               {"/a/winget/x12", "HTTP/1.1 404 Not Found"},
               {"/a/win/get/12", "HTTP/1.1 404 Not Found"}};
  for (const auto& c : cases) {
    options.input = MakeRequest("POST", c.target, {{"Kestrivan-Plugin-Task-Input", Base64(R"({"packageManager":"Winget"})")}});
    EXPECT_EQ(ParseResponse(RunPlugin(options).out).statusLine, c.status) << c.target;
  }
}

TEST_F(Spine, OddInputStillGetsOneResponse) {
  struct Case {
    std::string name, input, statusLine;
  } cases[] = {
      {"bad chunk size", "POST /patching/patching/postpone HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       "HTTP/1.1 500 Internal Server Error"},
      {"chunked task input", "POST /patching/patching/postpone HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "2;ext=1\r\ne3\r\n2\r\n0=\r\n0\r\nTrailer: x\r\n\r\n",
       "HTTP/1.1 200 OK"},
      {"bare line feeds", "POST /patching/patching/postpone HTTP/1.1\nKestrivan-Plugin-Task-Input: e30=\n\n",
       "HTTP/1.1 200 OK"},
      {"unsupported transfer coding", "POST /x HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n",
       "HTTP/1.1 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    auto r = run(c.input, R"("requestTimeout":"20s")");
    EXPECT_EQ(r.exitStatus, 0) << c.name;
    EXPECT_EQ(ParseResponse(r.out).statusLine, c.statusLine) << c.name << ": " << r.out;
  }

  // A 50 MB header value: a task input padded with JSON white space.
  std::string input = Base64("{}" + std::string(37 * 1024 * 1024, ' '));
  auto r = run(MakeRequest("POST", kPostponePath, {{"Kestrivan-Plugin-Task-Input", input}}), R"("requestTimeout":"60s")");
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(Spine, ClosedStandardOutputIsLogged) {
  std::string cfg = WriteConfig(dir, R"("requestTimeout":"20s")");
  WriteFileText(dir / "request", MakeRequest("POST", kPostponePath, {}, Base64("{}")));
  // Standard output closed altogether, and a pipe nobody reads.
  for (bool closed : {true, false}) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child, stdin is the saved request and stdout is either closed or the write end of a
    // pipe whose read end both processes close, so nothing can read what the plugin writes.
    if (pid == 0) {
      ::close(p[0]);
      int in = ::open((dir / "request").c_str(), O_RDONLY);
      ::dup2(in, 0);
      if (closed) ::close(1);
      else ::dup2(p[1], 1);
      ::close(p[1]);
      // _exit 126 and 127 mark a failed chdir or exec in the child, apart from the plugin's
      // expected exit status 0.
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      ::execl(PluginBinary().c_str(), "patching-plugin", "config.json", "plugin.log", nullptr);
      ::_exit(127);
    }
    ::close(p[0]);
    ::close(p[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "closed=" << closed;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string text = log();
    EXPECT_THAT(text, HasSubstr("Error while sending response")) << "closed=" << closed;
    EXPECT_THAT(text, Not(HasSubstr("HTTP/1.1"))) << "the response never lands in the log";
    // Removed so the next round's checks see only its own log lines.
    std::filesystem::remove(dir / "plugin.log");
  }
}

}  // namespace
}  // namespace blackbox
