// The install task through the real binary, with real bash and stand-in
// interpreters on PATH.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "common/runtime/json/reader.h"
#include "messages/patching/install.h"
#include "tests/support/plugin_run.h"

namespace blackbox {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// JSON string literal for test scripts (quote, backslash, control characters).
std::string quote(std::string_view s) {
  // Escapes quote, backslash, line feed and tab, and copies every other byte unchanged; for
  // example the text a"b becomes "a\"b", with the surrounding quotes added here and at the return.
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// One install task input, with defaults that most tests keep; json() turns the fields into the
// object that request() base64-encodes into the task-input header.
struct Install {
  std::string executionID = "exec-1";
  std::string executor = "bash";
  std::string body{};
  std::string filePath{};
  std::string metadata = R"({"appID":"app-7"})";
  std::string expiredAt{};  // RFC 3339, "" for none
  // Sent as the Plugin-Execution-Timeout header only when it is not empty; the tests give whole
  // seconds, negative numbers, zero and a fraction.
  std::string timeoutHeader{};

  // Fields come in a fixed order, with executor and body nested under script; metadata is itself
  // JSON text, so it is quoted once more: {"appID":"app-7"} becomes "{\"appID\":\"app-7\"}".
  std::string json() const {
    std::string j = "{\"executionID\":" + quote(executionID) + ",\"script\":{\"executor\":" + quote(executor) +
                    ",\"body\":" + quote(body) + "},\"filePath\":" + quote(filePath) +
                    ",\"metadata\":" + quote(metadata);
    // An empty expiredAt leaves the key out altogether rather than sending an empty string.
    if (!expiredAt.empty()) j += ",\"expiredAt\":" + quote(expiredAt);
    return j + "}";
  }
};

// Waits until the file exists and holds a line; the script writes it once it runs.
std::string awaitLine(const std::string& path) {
  // Polls up to 600 times at 50 ms, about 30 seconds; only a trailing line feed counts as done, so
  // a file caught half written is read again rather than returned early.
  for (int i = 0; i < 600; ++i) {
    std::string text = ReadFileText(path);
    if (text.ends_with("\n")) return text.substr(0, text.size() - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Callers put "0" before this result when they call stoi, so a line that never came parses to 0
  // and fails their ASSERT_GT.
  return "";
}

// A process's state, parent and group, from /proc/PID/stat; nothing when it is gone.
struct ProcessState {
  // Stays zero unless all three fields parse; otherwise processState returns nullopt instead.
  char state = 0;
  int parent = 0, group = 0;
};

std::optional<ProcessState> processState(const std::filesystem::path& procDir) {
  std::string stat = ReadFileText(procDir / "stat");
  // The command name in parentheses may itself hold spaces or ')', so scanning starts after the
  // last ')', where state, parent pid and group id follow in that order.
  std::size_t close = stat.rfind(')');
  ProcessState p;
  // A missing stat file reads as empty and has no ')', so it gives nullopt, as does a line from
  // which fewer than three fields scan.
  if (close == std::string::npos ||
      std::sscanf(stat.c_str() + close + 1, " %c %d %d", &p.state, &p.parent, &p.group) != 3)
    return std::nullopt;
  return p;
}

// The processes of group `pgid` that are alive (not zombies waiting for a reaper).
int livingInGroup(pid_t pgid) {
  int n = 0;
  // Entries of /proc that are not processes have no stat file and drop out through nullopt.
  for (auto& e : std::filesystem::directory_iterator("/proc")) {
    auto p = processState(e.path());
    // Zombies have ended but stay listed until reaped, so they are not counted.
    if (p && p->group == pgid && p->state != 'Z') ++n;
  }
  return n;
}

bool alive(pid_t pid) {
  auto p = processState("/proc/" + std::to_string(pid));
  // A pid whose /proc entry is gone gives nullopt and counts as dead, the same as a zombie.
  return p && p->state != 'Z';
}

// `look` again for a while (processes end and are reaped a moment after the
// plugin) until it answers 0 or false; then its answer.
template <class Look>
auto afterAWhile(Look look) {
  // Retries up to 100 times at 50 ms, about 5 seconds, while the answer is nonzero or true; the
  // final call's answer is returned, so a count still above zero after the wait reaches the
  // caller's expectation.
  for (int i = 0; i < 100 && look(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return look();
}

// Each test gets a fresh TempDir with a bin folder that request() puts first on PATH, so programs
// written by standIn shadow system ones of the same name.
class InstallTask : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir / "bin"); }

  // Runs the plugin to completion on one request; the default 30 s script limit is config text
  // handed to WriteConfig.
  RunResult send(const Install& install, std::string extraConfig = R"("scriptTimeout":"30s")") {
    return RunPlugin(request(install, extraConfig));
  }

  RunOptions request(const Install& install, std::string extraConfig = R"("scriptTimeout":"30s")") {
    // The config file is written again for every request, so each call may change the limits.
    std::string cfg = WriteConfig(dir, extraConfig);
    // The request id tx-9 is what result() expects echoed back and what the signal test looks for
    // in log lines.
    std::vector<std::pair<std::string, std::string>> headers{{"X-Request-Id", "tx-9"},
                                                             {"Kestrivan-Plugin-Task-Input", Base64(install.json())}};
    if (!install.timeoutHeader.empty()) headers.emplace_back("Plugin-Execution-Timeout", install.timeoutHeader);
    RunOptions options;
    // The arguments are the config path and the log path; the log lands in dir, where log() reads
    // it.
    options.args = {cfg, dir / "plugin.log"};
    options.input = MakeRequest("POST", "/patching/install", headers);
    // The plugin runs in dir, so its relative temp/patches folder and the files that scripts write
    // by relative name (group, daemon, ran-marker) are all found under dir.
    options.workDir = dir.path();
    options.env = {{"PATH", dir / "bin" + ":" + std::string(std::getenv("PATH"))}};
    return options;
  }

  // The result message of a 200 response (fails the test otherwise).
  patching::ResponseMessage result(const RunResult& r) {
    // Uses EXPECT rather than ASSERT, so a non-200 or undecodable response records failures but
    // still returns a default-constructed message.
    auto p = ParseResponse(r.out);
    EXPECT_EQ(p.statusLine, "HTTP/1.1 200 OK") << r.out;
    EXPECT_EQ(p.Header("Kestrivan-Plugin-Broker-Path"), "/patching_execution_result");
    EXPECT_EQ(p.Header("Kestrivan-Plugin-Persist-Data"), "true");
    EXPECT_EQ(p.Header("X-Request-Id"), "tx-9");
    EXPECT_EQ(p.Header("Content-Type"), "text/json");
    patching::ResponseMessage m;
    // Only white space may follow the JSON object in the body.
    auto st = json::Decode(p.body, m, json::Trailing::WhitespaceOnly);
    EXPECT_TRUE(st) << p.body;
    return m;
  }

  void standIn(const std::string& name, const std::string& script) {
    // A bash shebang is put before the script, and the file is made executable so it can be found
    // and run by name through PATH.
    WriteFileText(dir / ("bin/" + name), "#!/bin/bash\n" + script);
    ::chmod((dir / ("bin/" + name)).c_str(), 0755);
  }

  // Counts entries of temp/patches whose names start with "scripts"; a missing temp/patches counts
  // as zero instead of throwing from directory_iterator.
  int scriptFolders() {
    int n = 0;
    if (!std::filesystem::exists(dir / "temp/patches")) return 0;
    for (auto& e : std::filesystem::directory_iterator(dir / "temp/patches"))
      if (e.path().filename().string().starts_with("scripts")) ++n;
    return n;
  }

  std::string log() { return ReadFileText(dir / "plugin.log"); }

  TempDir dir;
};

// Each row states the Status, Stdout and Stderr of one bash script: any stderr text fails a run
// even at exit 0, one trailing line feed is trimmed from each stream, and a nonzero exit puts
// "exit status N" before the stderr text with ". " between.
TEST_F(InstallTask, OutcomeTable) {
  struct Case {
    std::string name, body, status, out, err;
  } cases[] = {
      {"success", "echo hello; echo world", "Success", "hello\nworld", ""},
      {"stderr with exit 0", "echo out; echo warn >&2", "Failed", "out", "warn"},
      {"exit 3 quietly", "echo out; exit 3", "Failed", "out", "exit status 3"},
      {"exit 1 with boom", "echo out; echo boom >&2; exit 1", "Failed", "out", "exit status 1. boom"},
      {"only a line feed on stderr", "echo >&2", "Failed", "", ""},
      {"line feed on stderr and exit 4", "echo >&2; exit 4", "Failed", "", "exit status 4. "},
      {"syntax error", "echo never; if then fi", "Failed", "", "Exit code: 1"},
      {"killed by a signal", "kill -TERM $$", "Failed", "", "signal: terminated"},
      {"broken pipe inside the script", "yes | head -1", "Success", "y", ""},
  };
  // All rows share one dir and one log, so the log checks after the loop see the lines of every
  // run.
  for (const auto& c : cases) {
    Install install;
    install.body = c.body;
    auto m = result(send(install));
    EXPECT_EQ(m.Status, c.status) << c.name;
    EXPECT_EQ(m.Stdout, c.out) << c.name;
    EXPECT_EQ(m.Stderr, c.err) << c.name;
    EXPECT_EQ(m.ExecutionID, "exec-1");
    EXPECT_EQ(m.Metadata, R"({"appID":"app-7"})");
    EXPECT_FALSE(m.TimestampUTC.IsZero());
    // Checked after each row, because folders left behind would otherwise pile up across the
    // cases.
    EXPECT_EQ(scriptFolders(), 0) << c.name << ": the script folder is removed";
  }
  EXPECT_THAT(log(), HasSubstr("Received installation request for appID: app-7"));
  EXPECT_THAT(log(), HasSubstr("Installation completed successfully for execution ID exec-1"));
  // This line comes from the "exit 3 quietly" row, whose stderr is empty, so nothing follows
  // "stderr ".
  EXPECT_THAT(log(), HasSubstr("ERROR  ErrApplicationInstall failed to run command, error: exit status 3 , stderr "));
}

TEST_F(InstallTask, InterpreterMissingFromPath) {
  Install install;
  install.executor = "Bash";  // selects the bash row but starts a program named Bash
  install.body = "echo hi";
  // A program missing from PATH fails before any script runs, and the error takes the "Exit code:
  // N" form rather than an exit status.
  auto m = result(send(install));
  EXPECT_EQ(m.Status, "Failed");
  EXPECT_EQ(m.Stderr, "Exit code: 3");
  EXPECT_EQ(m.Stdout, "");
}

// The first recorder numbers its file by whether the .calls marker exists yet, so the first call
// writes powershell.call0; each argument is written NUL-terminated, so arguments with spaces or
// line feeds split back exactly.
TEST_F(InstallTask, PowerShellArgumentsAndSilentCheckFailure) {
  // A stand-in powershell records its arguments, one per line, per call.
  standIn("powershell", "n=$(ls \"$0.calls\" 2>/dev/null | wc -l)\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.call$n\"\n"
                        "touch \"$0.calls\"\necho ran\n");
  Install install;
  install.executor = "PowerShell";
  install.body = "Write-Output ran";
  auto r = send(install);
  // "PowerShell" is not on PATH under that name.
  EXPECT_EQ(result(r).Stderr, "Exit code: 3");

  // The lowercase name matches the program on PATH, so this run reaches the recorder.
  install.executor = "powershell";
  auto m = result(send(install));
  EXPECT_EQ(m.Status, "Success");
  EXPECT_EQ(m.Stdout, "ran");
  std::string check = ReadFileText(dir / "bin/powershell.call0");
  std::vector<std::string> args;
  // Splits on the NUL after each argument: for the bytes a\0b\0, pos goes 0, 2, 4 and yields "a"
  // and "b"; an empty file gives no arguments.
  for (std::size_t pos = 0; pos < check.size();) {
    std::size_t end = check.find('\0', pos);
    args.push_back(check.substr(pos, end - pos));
    pos = end + 1;
  }
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], "-executionpolicy");
  // args[1], the policy value, is not checked.
  EXPECT_EQ(args[2], "-NonInteractive");
  EXPECT_THAT(args[3], StartsWith("$contents = get-content \"temp/patches/scripts"));
  // start is the length of the fixed text before the script path, so find("script.ps1") minus
  // start is the number of characters of folder path in front of the file name.
  const std::size_t start = std::string("$contents = get-content \"").size();
  const std::size_t prefix = args[3].find("script.ps1") - start;  // the folder replacing "<filedir>"
  // The expected length takes the command as 179 characters with the 9-character <filedir> in it,
  // and swaps that placeholder for the folder prefix; a 30-character prefix gives 179 - 9 + 30 =
  // 200.
  EXPECT_EQ(args[3].size(), 179u - std::string("<filedir>").size() + prefix);

  // The second recorder exits 2 only when called with exactly four arguments and a fourth that
  // does not start with "-", the shape checked above; it writes nothing to stderr, and the result
  // still reports exit status 2.
  standIn("powershell", "[ \"$4\" = \"${4#-}\" ] && [ $# -eq 4 ] && exit 2\necho ran\n");
  m = result(send(install));
  EXPECT_EQ(m.Status, "Failed");
  EXPECT_EQ(m.Stderr, "exit status 2");
}

// A filePath that does not exist fails the task with "Exit code: 2" and a log line naming the
// path; an existing one is deleted after a successful run.
TEST_F(InstallTask, DownloadedFile) {
  Install install;
  install.body = "echo ok";
  install.filePath = dir / "missing.bin";
  auto m = result(send(install));
  EXPECT_EQ(m.Stderr, "Exit code: 2");
  EXPECT_THAT(log(), HasSubstr("failed to remove file path: " + install.filePath + " for execution id exec-1"));

  install.filePath = dir / "download.bin";
  WriteFileText(install.filePath, "payload");
  m = result(send(install));
  EXPECT_EQ(m.Status, "Success");
  EXPECT_FALSE(std::filesystem::exists(install.filePath));
}

TEST_F(InstallTask, TimeLimit) {
  Install install;
  install.body = "echo hello; sleep 30; echo late";
  // Whole seconds: a limit of 1 ends the script during its sleep, after the first echo.
  install.timeoutHeader = "1";
  auto m = result(send(install));
  EXPECT_EQ(m.Status, "Failed");
  EXPECT_EQ(m.Stdout, "hello");
  // A run stopped by the time limit reports this fixed code, and the output gathered before the
  // stop is kept.
  EXPECT_EQ(m.Stderr, "Exit code: 1460");
  EXPECT_THAT(log(), HasSubstr("ERROR  Command timed out command: bash, timeout: 1s"));

  // A background process holding standard output open does not hold the plugin.
  install.body = "echo started; (sleep 60; echo bg) & sleep 30";
  auto started = std::chrono::steady_clock::now();
  m = result(send(install));
  EXPECT_EQ(m.Stderr, "Exit code: 1460");
  EXPECT_EQ(m.Stdout, "started");
  // The limit is 1 s; staying under 25 s, below both the 30 s sleep and the 60 s background job,
  // shows the plugin waited for neither.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));

  // A limit already passed: the check runs, the script does not.
  install.body = "touch ran-marker";
  // A negative limit is already over before the script starts, so the marker file is never
  // created.
  install.timeoutHeader = "-5";
  m = result(send(install));
  EXPECT_EQ(m.Stderr, "Exit code: 1460");
  EXPECT_FALSE(std::filesystem::exists(dir / "ran-marker"));

  // Zero from the configuration.
  install.timeoutHeader = "0";
  // Here both the header and the configured scriptTimeout are zero, and the run again reports the
  // time-limit code.
  m = result(send(install, R"("scriptTimeout":"0")"));
  EXPECT_EQ(m.Stderr, "Exit code: 1460");

  // Not a whole number: the configuration decides; a bad configuration gives ten minutes.
  install.body = "echo quick";
  // 1.5 is not a whole number, so the header is not used; the configured "600" carries no unit and
  // is rejected as the log shows, which leaves ten minutes, logged as 10m0s.
  install.timeoutHeader = "1.5";
  m = result(send(install, R"("scriptTimeout":"600")"));
  EXPECT_EQ(m.Status, "Success");
  EXPECT_THAT(log(), HasSubstr("Generate timeout failed."));
  EXPECT_THAT(log(), HasSubstr("timeout: 10m0s"));
}

// The two limits are the largest and smallest values of the duration range: the largest lets the
// script run, the smallest is already over.
TEST_F(InstallTask, TimeLimitsAtTheEndsOfTheDurationRange) {
  struct Case {
    const char* limit;
    std::string status, out, err;
  } cases[] = {
      {"2562047h47m16.854775807s", "Success", "ran", ""},
      {"-2562047h47m16.854775808s", "Failed", "", "Exit code: 1460"},
  };
  for (const auto& c : cases) {
    Install install;
    install.body = "echo ran";
    auto m = result(send(install, std::string(R"("scriptTimeout":")") + c.limit + "\""));
    EXPECT_EQ(m.Status, c.status) << c.limit;
    EXPECT_EQ(m.Stdout, c.out) << c.limit;
    EXPECT_EQ(m.Stderr, c.err) << c.limit;
    // The log echoes the limit in the same notation it was given in, down to the nanoseconds.
    EXPECT_THAT(log(), HasSubstr(std::string("timeout: ") + c.limit));
  }
}

TEST_F(InstallTask, TerminationSignalWhileTheScriptRuns) {
  // Each round starts from a removed log and group file, so awaitLine and the count of error lines
  // see only this round.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    std::string name = "SIG" + std::string(sigabbrev_np(sig));
    SCOPED_TRACE(name);
    std::filesystem::remove(dir / "plugin.log");
    std::filesystem::remove(dir / "group");
    Install install;
    // A child that ignores SIGTERM needs the SIGKILL that follows.
    install.body = "echo before; echo warn >&2; (trap '' TERM; sleep 30) & echo $$ > group; sleep 30";
    // Started without waiting for it to finish, so the test can signal the plugin while the script
    // sleeps.
    StartedPlugin plugin(request(install));
    plugin.WriteInput();
    // The script writes its own $$ to group, which the test then watches as the process group;
    // with "0" in front, a missing line parses to 0 and the assertion stops the round.
    pid_t group = std::stoi("0" + awaitLine(dir / "group"));
    ASSERT_GT(group, 0);
    ::kill(plugin.pid(), sig);
    RunResult r = plugin.Finish();

    // The plugin ends by the same signal it received, and still writes a response before it ends.
    EXPECT_EQ(r.endSignal, sig) << "the plugin ends by the signal it got";
    auto m = result(r);
    EXPECT_EQ(m.Status, "Failed");
    EXPECT_EQ(m.Stdout, "before");
    // Stderr keeps what the script wrote, then a line naming the signal that stopped it.
    EXPECT_EQ(m.Stderr, "warn\nterminated by signal " + name);
    // The group must empty out within the wait, including the child that traps TERM.
    EXPECT_EQ(afterAWhile([&] { return livingInGroup(group); }), 0);
    EXPECT_EQ(scriptFolders(), 0);
    std::string text = log();
    EXPECT_THAT(text, HasSubstr("ERROR  ErrApplicationInstall installation stopped by signal " + name +
                                " for execution ID exec-1"));
    // Counts the log lines tagged with this request's id and level ERROR; exactly one is expected
    // for each round.
    int errorLines = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.find(" tx-9 ") != std::string::npos && line.find(" ERROR ") != std::string::npos) ++errorLines;
    EXPECT_EQ(errorLines, 1) << "one error line of the task:\n" << text;
  }
}

TEST_F(InstallTask, TerminationSignalIgnoredAtStartStaysIgnored) {
  Install install;
  // The script's own SIGHUP shows that it inherited the signal ignored.
  install.body = "echo $$ > group; kill -HUP $$; sleep 1; echo survived";
  // Started the way nohup starts it.
  auto previous = ::signal(SIGHUP, SIG_IGN);
  // SIGHUP is ignored only around the start, so the plugin inherits the ignored disposition and
  // the test process gets its own back right after.
  StartedPlugin plugin(request(install));
  ::signal(SIGHUP, previous);
  plugin.WriteInput();
  // The group file shows that the script has started before the plugin is sent its SIGHUP.
  ASSERT_NE(awaitLine(dir / "group"), "");
  ::kill(plugin.pid(), SIGHUP);
  RunResult r = plugin.Finish();
  // Neither the plugin nor its script is ended by SIGHUP: the plugin exits with status 0 and the
  // script reaches its last echo.
  EXPECT_EQ(r.endSignal, 0);
  EXPECT_EQ(r.exitStatus, 0);
  auto m = result(r);
  EXPECT_EQ(m.Status, "Success");
  EXPECT_EQ(m.Stdout, "survived");
}

TEST_F(InstallTask, FoldersOfDeadPluginsAreRemovedByTheNextInstall) {
  Install install;
  // The script sleeps long enough for the plugin to be killed with the folder still in place.
  install.body = "echo $$ > group; sleep 30";
  {
    StartedPlugin plugin(request(install));
    plugin.WriteInput();
    pid_t group = std::stoi("0" + awaitLine(dir / "group"));
    ASSERT_GT(group, 0);
    ::kill(plugin.pid(), SIGKILL);
    EXPECT_EQ(plugin.Finish().endSignal, SIGKILL);
    // The script's shell dies with the plugin; what it started in turn
    // (here its sleep) is out of the plugin's reach.
    EXPECT_FALSE(afterAWhile([&] { return alive(group); })) << "the script outlived the plugin";
    // One member is still alive, the sleep; the kill on the next line ends the whole group so it
    // does not outlive the test.
    EXPECT_EQ(livingInGroup(group), 1);
    ::kill(-group, SIGKILL);
  }
  ASSERT_EQ(scriptFolders(), 1) << "SIGKILL leaves the folder behind";

  // A folder that a live process holds locked is someone's running install.
  std::filesystem::create_directories(dir / "temp/patches/scripts777");
  // An exclusive, non-blocking flock on the folder marks it as in use; the lock is held until
  // close at the end of the test.
  int held = ::open((dir / "temp/patches/scripts777").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  // Not a script folder of ours.
  std::filesystem::create_directories(dir / "temp/patches/scripts-other");
  // "keep" does not start with "scripts".
  std::filesystem::create_directories(dir / "temp/patches/keep");

  install.body = "echo fine";
  auto m = result(send(install));
  EXPECT_EQ(m.Status, "Success");
  std::vector<std::string> left;
  // Only the folder of the killed plugin is gone; the locked folder, the oddly named one and the
  // unrelated one stay.
  for (auto& e : std::filesystem::directory_iterator(dir / "temp/patches")) left.push_back(e.path().filename());
  EXPECT_THAT(left, ::testing::UnorderedElementsAre("scripts777", "scripts-other", "keep"));
  ::close(held);
}

TEST_F(InstallTask, DaemonHoldingTheOutputDoesNotHoldTheResult) {
  struct Case {
    std::string name, body, status, out, err;
  } cases[] = {
      {"exit 0", "setsid sleep 60 & echo $! > daemon; echo done", "Success", "done", ""},
      {"exit 3", "setsid sleep 60 & echo $! > daemon; echo done; exit 3", "Failed", "done", "exit status 3"},
  };
  for (const auto& c : cases) {
    Install install;
    install.body = c.body;
    // Were the plugin to wait for the daemon, the limit would end the run first.
    auto m = result(send(install, R"("scriptTimeout":"20s")"));
    // The daemon's pid comes from the file the script wrote; a missing file gives atoi 0 and skips
    // the check, and signal 0 only tests that the process exists.
    if (pid_t daemon = std::atoi(ReadFileText(dir / "daemon").c_str()); daemon > 0) {
      EXPECT_EQ(::kill(daemon, 0), 0) << c.name << ": the daemon is left running";
      ::kill(daemon, SIGKILL);
    }
    EXPECT_EQ(m.Status, c.status) << c.name;
    EXPECT_EQ(m.Stdout, c.out) << c.name;
    EXPECT_EQ(m.Stderr, c.err) << c.name;
  }
}

TEST_F(InstallTask, ExpiredScriptIsNotRun) {
  Install install;
  install.body = "touch ran-marker";
  // An expiry time in the past refuses the run before the script starts, with its own message
  // rather than the time-limit code.
  install.expiredAt = "2001-02-03T04:05:06Z";
  auto m = result(send(install));
  EXPECT_EQ(m.Status, "Failed");
  EXPECT_EQ(m.Stderr, "installation script is expired");
  EXPECT_FALSE(std::filesystem::exists(dir / "ran-marker"));
  EXPECT_EQ(scriptFolders(), 1) << "the prepared folder stays";

  // A time far in the future with a +02:00 offset is accepted, and the script runs.
  install.expiredAt = "2999-01-01T00:00:00+02:00";
  EXPECT_EQ(result(send(install)).Status, "Success");
}

TEST_F(InstallTask, ScriptLeavingFilesInItsFolder) {
  Install install;
  // $0 is the script file, so this puts a file into the script's own folder; the folder then
  // stays, and its removal failure is logged.
  install.body = "touch \"$(dirname \"$0\")/left-behind\"";
  auto m = result(send(install));
  EXPECT_EQ(m.Status, "Success");
  EXPECT_EQ(scriptFolders(), 1);
  EXPECT_THAT(log(), HasSubstr("failed to remove folder: temp/patches/scripts"));
}

TEST_F(InstallTask, RunawayOutputIsCapped) {
  Install install;
  // Writes 5 MiB of x, then a line feed and tail-end; with a 1 MB cap the result keeps about 1 MB,
  // a note of the bytes left out and the end of the output.
  install.body = "head -c 5242880 /dev/zero | tr '\\0' x; echo; echo tail-end";
  auto m = result(send(install, R"("scriptTimeout":"60s","maxScriptOutputInMB":1)"));
  EXPECT_EQ(m.Status, "Success");
  EXPECT_LT(m.Stdout.size(), 1100000u);
  EXPECT_GT(m.Stdout.size(), 1000000u);
  EXPECT_THAT(m.Stdout, HasSubstr("bytes left out"));
  EXPECT_TRUE(m.Stdout.ends_with("tail-end"));
}

TEST_F(InstallTask, OutputIsEscapedAsJson) {
  Install install;
  install.body = "printf 'a<b>&c\\x01\\xff\\xe2\\x80\\xa8z'";
  auto r = send(install);
  auto p = ParseResponse(r.out);
  EXPECT_THAT(p.body, HasSubstr(R"("stdout":"a\u003cb\u003e\u0026c\u0001)" "\xEF\xBF\xBD" R"(\u2028z")"));
}

// Below DEBUG the result is escaped straight into the response as it is
// written; at DEBUG it is built whole for the log line. The agent must get
// the same bytes either way, for output dense with escapes, invalid UTF-8
// and characters cut at any place, capped or not.
TEST_F(InstallTask, StreamedResultMatchesTheWholeOne) {
  // Erases from the timestampUTC key up to the quote that closes its value, so responses made at
  // different moments compare equal; at + 16 skips the 16 characters of key, colon and opening
  // quote.
  auto withoutTime = [](std::string raw) {
    std::size_t at = raw.find("\"timestampUTC\":\"");
    EXPECT_NE(at, std::string::npos);
    std::size_t end = raw.find('"', at + 16);
    return raw.erase(at, end - at);
  };
  struct Case {
    const char* name;
    std::string body;
    std::string config;
  } cases[] = {
      {"escape-heavy, invalid UTF-8",
       "for i in $(seq 1 40000); do printf 'y\\n\\t\\x01<&>\\xe2\\x80\\xa8\\xff\\xc3\\xa9\\xf0\\x9f\\x98\\x80\\\\\"\\n'; done; "
       "printf 'err\\xe2\\x82' >&2; exit 3",
       R"("scriptTimeout":"60s")"},
      {"capped", "yes 'a\"b' | head -c 3000000; echo; echo tail-end", R"("scriptTimeout":"60s","maxScriptOutputInMB":1)"},
  };
  // Each case runs twice on the same input; the run without logLevel is the one the log check
  // below treats as DEBUG, and the INFO run streams its result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    install.body = c.body;
    std::string whole = send(install, c.config).out;
    std::string streamed = send(install, c.config + R"(,"logLevel":"INFO")").out;
    // A response over 1 MiB shows the case really produced output large enough to be worth
    // comparing.
    ASSERT_GT(whole.size(), std::size_t{1} << 20);
    EXPECT_TRUE(withoutTime(streamed) == withoutTime(whole)) << "streamed response differs";
    EXPECT_THAT(log(), HasSubstr("send response for /command: {")) << "the DEBUG run built the body whole";
  }
}

TEST_F(InstallTask, RequestsRefusedBeforeAnythingRuns) {
  struct Case {
    std::string name;
    Install install;
    std::string error;
  } cases[] = {
      {"blank execution id", Install{.executionID = "", .body = "echo"}, "executionID is blank"},
      {"both blank", Install{.executionID = "", .body = ""}, "executionID is blank"},
      {"empty script", Install{.body = ""}, "script is empty"},
      {"unknown interpreter", Install{.executor = "cmd", .body = "echo"}, "interpreter not implemented"},
  };
  // Each refusal answers 500 with the error both in the code header and as the body, and no temp
  // folder is created.
  for (const auto& c : cases) {
    auto p = ParseResponse(send(c.install).out);
    EXPECT_EQ(p.statusLine, "HTTP/1.1 500 Internal Server Error") << c.name;
    EXPECT_EQ(p.Header("Kestrivan-Plugin-Error-Code"), c.error) << c.name;
    EXPECT_EQ(p.body, c.error);
    EXPECT_FALSE(std::filesystem::exists(dir / "temp")) << c.name;
  }

  std::filesystem::create_directories(dir / "temp");
  // A plain file named temp/patches stops the script folder from being created.
  WriteFileText(dir / "temp/patches", "a plain file");
  auto p = ParseResponse(send(Install{.body = "echo"}).out);
  EXPECT_EQ(p.Header("Kestrivan-Plugin-Error-Code"), "failed to create script");
}

TEST_F(InstallTask, PatchesFolderIsPrivate) {
  Install install;
  // Prints the modes of the script's folder and of temp/patches; both must be 700, access for the
  // owner only.
  install.body = "stat -c %a \"$(dirname \"$0\")\" temp/patches";
  auto m = result(send(install));
  EXPECT_EQ(m.Stdout, "700\n700");
}

}  // namespace
}  // namespace blackbox
