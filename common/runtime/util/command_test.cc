/*
 * Tests RunCommand and LookPath by running real shells and small tools as children and checking
 * their outputs, error texts, deadline handling and inherited process state. Most tests also check
 * that no child of this process is left unreaped. The Watchdog guards each test that could hang.
 * InForkedProcess lets the signal tests change signal state in a throwaway copy of the test
 * program.
 */
#include "common/runtime/util/command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace util {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using ::testing::HasSubstr;

// Ends the whole test program if a run hangs, so a broken deadline shows up
// as a failure instead of a stuck suite. Generous: not a speed check.
class Watchdog {
 public:
  // The thread waits up to `limit` for done_. If it is still unset, it prints and calls _Exit,
  // which ends the process without running destructors that could themselves block on the stuck
  // run.
  explicit Watchdog(std::string what, seconds limit = seconds(60))
      : thread_([this, what = std::move(what), limit] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: %s still running after %llds\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::_Exit(1);
          }
        }) {}
  // done_ is set under the lock, so the thread's predicate sees it even if the notify comes before
  // the thread starts waiting; join then returns promptly.
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  // Declared after mutex_, cv_ and done_, so those exist before the thread that uses them starts.
  std::thread thread_;
};

using testsupport::TempDir;

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms) {
  std::ofstream(path) << text;
  // Permissions are applied after writing, so even a read-only file can be given its content
  // first.
  fs::permissions(path, perms);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

CommandOptions Bash(std::string script) {
  return CommandOptions{.program = "bash", .args = {"-c", std::move(script)}};
}

std::string ErrorText(const CommandResult& result) {
  return result.error ? result.error->message() : "<none>";
}

// Every child a run started has been reaped: this process has none left.
void ExpectNoChildren() {
  // errno is cleared so the ECHILD check reflects only this call. waitpid(-1, WNOHANG) fails with
  // ECHILD only when no child at all exists. A running child gives 0, and a zombie gives its pid.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child is left unreaped";
  EXPECT_EQ(errno, ECHILD);
}

TEST(RunCommand, ExitStatusesAndSignals) {
  struct Case {
    std::string script;
    std::string error;  // "" for none
  };
  // The "ulimit -c 0" cases keep the shell from writing core files when it kills itself with SEGV
  // or ABRT. The last case checks the form used for a signal given only by number.
  const Case cases[] = {
      {"exit 0", ""},
      {"exit 3", "exit status 3"},
      {"exit 255", "exit status 255"},
      {"kill -KILL $$", "signal: killed"},
      {"kill -TERM $$", "signal: terminated"},
      {"ulimit -c 0; kill -SEGV $$", "signal: segmentation fault"},
      {"ulimit -c 0; kill -ABRT $$", "signal: aborted"},
      {"kill -USR1 $$", "signal: user defined signal 1"},
      {"kill -PIPE $$", "signal: broken pipe"},
      {"kill -s 40 $$", "signal: signal 40"},
  };
  for (const Case& c : cases) {
    CommandResult result = RunCommand(Bash(c.script));
    EXPECT_EQ(result.error ? result.error->message() : "", c.error) << c.script;
    EXPECT_FALSE(result.deadlineExceeded) << c.script;
  }
  ExpectNoChildren();
}

TEST(RunCommand, KeepsStreamsApartAndPassesArgumentsVerbatim) {
  // For sh -c, "zero" becomes $0 and the rest become $@; printf repeats its format once per
  // argument. The empty string, "*" and "$HOME" must arrive unexpanded and unglobbed.
  CommandOptions options{.program = "sh",
                         .args = {"-c", R"(printf '[%s]' "$0" "$@"; printf 'to err' >&2)", "zero",
                                  "a b", "", "*", "$HOME"}};
  CommandResult result = RunCommand(options);
  EXPECT_EQ(result.standardOutput, "[zero][a b][][*][$HOME]");
  EXPECT_EQ(result.standardError, "to err");
  EXPECT_FALSE(result.error) << ErrorText(result);
}

TEST(RunCommand, ChildSeesPluginEnvironmentAndWorkingDirectory) {
  ::setenv("COMMAND_TEST_VALUE", "from the plugin", 1);
  // The variable is set only around the run, and PWD is compared with this process's current
  // directory.
  CommandResult result = RunCommand(Bash(R"(printf '%s|%s' "$COMMAND_TEST_VALUE" "$PWD")"));
  ::unsetenv("COMMAND_TEST_VALUE");
  EXPECT_EQ(result.standardOutput, "from the plugin|" + fs::current_path().string());
}

// A reader that finished one stream before the other would block here: the
// script fills the stderr pipe before it writes any standard output.
TEST(RunCommand, LargeOutputOnBothStreamsDoesNotDeadlock) {
  Watchdog watchdog("8 MiB on both streams");
  // Each stream gets 8388608 bytes, far more than a pipe holds. Standard error is filled first,
  // and one more byte goes to it after standard output, so both streams must be read side by side
  // to the end.
  CommandResult result = RunCommand(Bash(
      "head -c 8388608 /dev/zero | tr '\\0' e >&2; head -c 8388608 /dev/zero | tr '\\0' o; "
      "head -c 1 /dev/zero | tr '\\0' E >&2"));
  EXPECT_FALSE(result.error) << ErrorText(result);
  EXPECT_EQ(result.standardOutput, std::string(8388608, 'o'));
  EXPECT_EQ(result.standardError, std::string(8388608, 'e') + "E");
}

TEST(RunCommand, DiscardedStdoutGoesToDevNull) {
  CommandOptions options = Bash("echo out; echo err >&2; exit 1");
  options.captureStdout = false;
  // The "out" line must vanish even though the shell writes it.
  CommandResult result = RunCommand(options);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError, "err\n");
  EXPECT_EQ(ErrorText(result), "exit status 1");
}

// What the child holds open, as "fd -> target". The shell lists its own
// descriptors through ls, whose output goes to the one stream always captured.
std::map<int, std::string> ChildDescriptors(bool captureStdout) {
  // The trailing true keeps the shell alive while ls runs, so that the listing in /proc/$$/fd
  // shows the shell's own descriptors.
  CommandOptions options = Bash("ls -l /proc/$$/fd >&2; true");
  options.captureStdout = captureStdout;
  CommandResult result = RunCommand(options);
  EXPECT_FALSE(result.error) << ErrorText(result);
  std::map<int, std::string> fds;
  std::istringstream lines(result.standardError);
  // Lines look like "... 2 -> pipe:[N]": the fd number is the word before " -> ", and each pipe
  // target is reduced to "pipe". Lines without an arrow, such as the "total" line, are skipped.
  for (std::string line; std::getline(lines, line);) {
    auto arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    auto space = line.rfind(' ', arrow - 1);
    int fd = std::stoi(line.substr(space + 1, arrow - space - 1));
    std::string target = line.substr(arrow + 4);
    fds[fd] = target.starts_with("pipe:") ? "pipe" : target;
  }
  return fds;
}

TEST(RunCommand, ChildGetsOnlyStandardDescriptors) {
  // Descriptors the plugin opened without close-on-exec must not leak either.
  int leaked = ::dup(STDERR_FILENO);
  int leakedHigh = ::fcntl(STDERR_FILENO, F_DUPFD, 100);
  ASSERT_GE(leaked, 0);
  ASSERT_GE(leakedHigh, 0);
  EXPECT_EQ(ChildDescriptors(true),
            (std::map<int, std::string>{{0, "/dev/null"}, {1, "pipe"}, {2, "pipe"}}));
  EXPECT_EQ(ChildDescriptors(false),
            (std::map<int, std::string>{{0, "/dev/null"}, {1, "/dev/null"}, {2, "pipe"}}));
  ::close(leaked);
  ::close(leakedHigh);
}

TEST(RunCommand, StartFailures) {
  TempDir dir;
  fs::path notExecutable = dir / "plain";
  WriteFile(notExecutable, "echo hi\n", fs::perms::owner_read | fs::perms::owner_write);
  fs::path noInterpreter = dir / "garbage";
  WriteFile(noInterpreter, "\x7f\x01\x02 not a program", fs::perms::owner_all);
  struct Case {
    std::string program;
    std::string error;
  };
  // "Bash" differs from bash by case and so is not on PATH. Every case except the last fails
  // during lookup and carries the "exec:" prefix. The last file is executable but in a format exec
  // rejects, so it fails only after the fork, under "fork/exec". No case may produce output.
  const Case cases[] = {
      {"Bash", "exec: \"Bash\": executable file not found in $PATH"},
      {"", "exec: \"\": executable file not found in $PATH"},
      {notExecutable.string(), "exec: \"" + notExecutable.string() + "\": permission denied"},
      {dir.path(), "exec: \"" + dir.path() + "\": is a directory"},
      {(dir / "missing"),
       "exec: \"" + (dir / "missing") + "\": no such file or directory"},
      {noInterpreter.string(), "fork/exec " + noInterpreter.string() + ": exec format error"},
  };
  for (const Case& c : cases) {
    CommandResult result = RunCommand(CommandOptions{.program = c.program});
    EXPECT_EQ(ErrorText(result), c.error);
    EXPECT_EQ(result.standardOutput + result.standardError, "");
  }
  ExpectNoChildren();
}

TEST(LookPath, TakesFirstExecutableInSearchOrder) {
  TempDir dir;
  // Search order: a/tool is a directory and b/tool lacks the execute bit, so both are passed over.
  // c/tool is the first real match and hides d/tool.
  fs::create_directories(dir / "a/tool");  // a folder is not a program
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "c");
  fs::create_directories(dir / "d");
  WriteFile(dir / "b/tool", "#!/bin/sh\n", fs::perms::owner_read);
  WriteFile(dir / "c/tool", "#!/bin/sh\necho from c\n", fs::perms::owner_all);
  WriteFile(dir / "d/tool", "#!/bin/sh\necho from d\n", fs::perms::owner_all);
  std::string saved = ::getenv("PATH");
  std::string path;
  for (const char* sub : {"a", "b", "c", "d"}) path += (dir / sub) + ":";
  path += saved;
  ::setenv("PATH", path.c_str(), 1);
  auto found = LookPath("tool");
  CommandResult result = RunCommand(CommandOptions{.program = "tool"});
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(*found, (dir / "c/tool"));
  EXPECT_EQ(result.standardOutput, "from c\n");
}

TEST(RunCommand, DeadlineKillsTheRunAndKeepsEarlierOutput) {
  Watchdog watchdog("runs past their deadline");
  struct Case {
    std::string name, script;
    std::string stdoutText, error;
    bool exceeded;
  };
  // Cases that should exceed their deadline get 300 ms, the others 60 s. In "closes its streams"
  // the poll loop ends early, so the deadline has to be enforced by waiting on the process. In
  // "ignores TERM" the trap is of no help because the kill is SIGKILL. Output written before the
  // kill is kept each time.
  const Case cases[] = {
      {"finishes in time", "echo done", "done\n", "<none>", false},
      {"sleeps past it", "echo hello; echo warn >&2; sleep 30", "hello\n", "signal: killed", true},
      // With both streams closed only the process itself can be waited on.
      {"closes its streams and sleeps", "echo before; exec >&- 2>&-; sleep 30", "before\n",
       "signal: killed", true},
      {"ignores TERM", "trap '' TERM; echo x; sleep 30", "x\n", "signal: killed", true},
  };
  for (const Case& c : cases) {
    CommandOptions options = Bash(c.script);
    options.deadline = std::chrono::steady_clock::now() + (c.exceeded ? milliseconds(300) : seconds(60));
    CommandResult result = RunCommand(options);
    EXPECT_EQ(result.deadlineExceeded, c.exceeded) << c.name;
    EXPECT_EQ(result.standardOutput, c.stdoutText) << c.name;
    EXPECT_EQ(ErrorText(result), c.error) << c.name;
  }
  ExpectNoChildren();
}

bool ProcessGone(pid_t pid) {
  // The killed process may linger as a zombie until its new parent reaps it.
  for (int i = 0; i < 2000; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

TEST(RunCommand, DeadlineKillsBackgroundProcessesOfTheScript) {
  Watchdog watchdog("script with a background sleep");
  TempDir dir;
  fs::path pidFile = dir / "pid";
  // The background sleep stays in the script's process group, so the group kill at the deadline
  // must take it too. `wait` keeps the script alive until then.
  CommandOptions options = Bash("sleep 30 & echo $! > '" + pidFile.string() + "'; echo started; wait");
  options.deadline = std::chrono::steady_clock::now() + milliseconds(300);
  CommandResult result = RunCommand(options);
  EXPECT_TRUE(result.deadlineExceeded);
  EXPECT_EQ(result.standardOutput, "started\n");
  pid_t background = std::stoi(ReadFile(pidFile));
  EXPECT_TRUE(ProcessGone(background)) << "the background sleep survived the deadline";
}

// A process that leaves the group escapes the kill and keeps standard output
// open; the run still ends once the script itself is gone.
TEST(RunCommand, DeadlineDoesNotWaitForEscapedHolderOfTheStreams) {
  Watchdog watchdog("script whose escaped child holds stdout");
  TempDir dir;
  fs::path pidFile = dir / "pid";
  // setsid puts the sleep in a new session, outside the group that is killed, while it still holds
  // standard output open.
  CommandOptions options =
      Bash("setsid sleep 30 & echo $! > '" + pidFile.string() + "'; echo started; sleep 30");
  options.deadline = std::chrono::steady_clock::now() + milliseconds(300);
  CommandResult result = RunCommand(options);
  pid_t escaped = std::stoi(ReadFile(pidFile));
  ::kill(escaped, SIGKILL);
  EXPECT_TRUE(result.deadlineExceeded);
  EXPECT_EQ(result.standardOutput, "started\n");
  EXPECT_EQ(ErrorText(result), "signal: killed");
}

// A daemon the script starts keeps the streams open; once the script itself
// has exited the run reports its own result after a short grace, with or
// without a deadline, and leaves the daemon running.
TEST(RunCommand, ExitedChildDoesNotWaitForDaemonHoldingTheStreams) {
  Watchdog watchdog("script that leaves a daemon holding stdout");
  struct Case {
    const char* name;
    std::string tail;
    bool withDeadline;
    const char* error;
  } cases[] = {
      {"exit 0, no deadline", "", false, "<none>"},
      {"exit 3, far deadline", "; exit 3", true, "exit status 3"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::path pidFile = dir / "pid";
    CommandOptions options = Bash("setsid sleep 60 & echo $! > '" + pidFile.string() + "'; echo started" + c.tail);
    if (c.withDeadline) options.deadline = std::chrono::steady_clock::now() + seconds(60);
    CommandResult result = RunCommand(options);
    // The leading "0" turns an empty or missing pid file into 0 instead of an exception from stoi,
    // and ASSERT_GT then reports it.
    pid_t daemon = std::stoi("0" + ReadFile(pidFile));
    ASSERT_GT(daemon, 0) << c.name;
    // Signal 0 only checks that the daemon still exists; it is then killed by the test itself.
    EXPECT_EQ(::kill(daemon, 0), 0) << c.name << ": the daemon is left running";
    ::kill(daemon, SIGKILL);
    EXPECT_FALSE(result.deadlineExceeded) << c.name;
    EXPECT_EQ(result.standardOutput, "started\n") << c.name;
    EXPECT_EQ(ErrorText(result), c.error) << c.name;
  }
  ExpectNoChildren();
}

TEST(RunCommand, PassedDeadlineStartsNothing) {
  TempDir dir;
  fs::path marker = dir / "ran";
  CommandOptions options = Bash("echo out; echo err >&2; touch '" + marker.string() + "'");
  // The deadline is 1 ms in the past, and the marker file proves the script never ran.
  options.deadline = std::chrono::steady_clock::now() - milliseconds(1);
  CommandResult result = RunCommand(options);
  EXPECT_TRUE(result.deadlineExceeded);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError, "");
  EXPECT_FALSE(fs::exists(marker));
}

std::string Numbers(int last) {
  std::string text;
  // Produces the same text as `seq 1 last`.
  for (int i = 1; i <= last; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST(RunCommand, CapKeepsHeadAndTailOfEachStream) {
  Watchdog watchdog("capped output");
  const std::string full = Numbers(600000);  // about 3.9 MiB
  const std::size_t mib = std::size_t{1} << 20;
  struct Case {
    std::size_t cap;
    std::string want;
  };
  // Head and tail split the cap, with any odd byte going to the tail. For example, a cap of
  // 1048577 keeps 524288 bytes of head and 524289 of tail, and a cap of 1 keeps only the final
  // "\n". The marker counts full.size() - cap bytes.
  auto cut = [&](std::size_t cap) {
    std::size_t head = cap / 2, tail = cap - head;
    return full.substr(0, head) + "\n[... " + std::to_string(full.size() - cap) +
           " bytes left out ...]\n" + full.substr(full.size() - tail);
  };
  // The cases reach a cap equal to the size, which keeps everything, then one byte less, which
  // already cuts, then odd and even caps and 0, which keeps only the marker. Both streams get the
  // same seq output, so one expected text serves both.
  const Case cases[] = {
      {full.size() + 1, full},
      {full.size(), full},
      {full.size() - 1, cut(full.size() - 1)},
      {mib, cut(mib)},
      {mib + 1, cut(mib + 1)},
      {1, cut(1)},
      {0, "\n[... " + std::to_string(full.size()) + " bytes left out ...]\n"},
  };
  for (const Case& c : cases) {
    CommandOptions options = Bash("seq 1 600000; seq 1 600000 >&2");
    options.maxCaptureBytes = c.cap;
    CommandResult result = RunCommand(options);
    EXPECT_FALSE(result.error) << ErrorText(result);
    // Compare sizes first: a mismatch of megabytes is unreadable.
    ASSERT_EQ(result.standardOutput.size(), c.want.size()) << "cap " << c.cap;
    EXPECT_TRUE(result.standardOutput == c.want) << "cap " << c.cap;
    EXPECT_TRUE(result.standardError == c.want) << "cap " << c.cap;
  }
}

// Runs `scenario` in a forked copy of this process, whose signal state the
// test may change freely, and returns what it wrote to the pipe.
template <class F>
std::string InForkedProcess(F scenario) {
  int fds[2];
  // O_CLOEXEC keeps the write end out of programs the scenario runs. The parent then closes its
  // own copy, so the read loop ends once the fork exits.
  if (::pipe2(fds, O_CLOEXEC) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string report = scenario();
    (void)!::write(fds[1], report.data(), report.size());
    // _Exit ends the copy without running the test framework's exit handlers a second time.
    std::_Exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  auto status = Reap(pid);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "forked scenario crashed";
  return report;
}

// In /proc status masks, signal N is bit N - 1.
std::uint64_t Bit(int sig) { return std::uint64_t{1} << (sig - 1); }

// Finds "\nKey:\t" and parses the 16 hex digits after it; key.size() + 3 skips the newline, colon
// and tab. A missing key yields all ones, so any comparison fails.
std::uint64_t StatusMask(const std::string& status, const std::string& key) {
  auto at = status.find("\n" + key + ":\t");
  if (at == std::string::npos) return ~std::uint64_t{0};
  return std::stoull(status.substr(at + key.size() + 3, 16), nullptr, 16);
}

// A caught signal is reset to its default on exec, unlike SIG_IGN, so SIGTERM is expected in no
// child's SigIgn.
void IgnoreTerm(int) {}

// The plugin changes its own signal state after start-up (it ignores
// SIGPIPE); children must still get what the plugin was started with.
TEST(RunCommand, ChildGetsTheSignalStateThePluginStartedWith) {
  Watchdog watchdog("signal scenarios");
  struct Case {
    const char* name;
    bool saved;
    bool pipeIgnoredAtStart;
  } cases[] = {
      {"after SaveInheritedSignals", true, false},
      {"without SaveInheritedSignals", false, false},
      {"SIGPIPE ignored at start stays ignored", true, true},
  };
  for (const Case& c : cases) {
    // Setup before the optional save stands for the state the plugin started with: USR2 blocked,
    // HUP ignored, PIPE as the case says. The later changes stand for the plugin's own changes:
    // PIPE ignored, a TERM handler, USR2 unblocked and USR1 blocked.
    std::string report = InForkedProcess([c] {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGUSR2);
      sigprocmask(SIG_BLOCK, &set, nullptr);  // as if started with it blocked
      signal(SIGHUP, SIG_IGN);                // as if started under nohup
      signal(SIGPIPE, c.pipeIgnoredAtStart ? SIG_IGN : SIG_DFL);
      if (c.saved) SaveInheritedSignals({SIGPIPE});
      signal(SIGPIPE, SIG_IGN);
      signal(SIGTERM, IgnoreTerm);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
      sigemptyset(&set);
      sigaddset(&set, SIGUSR1);
      sigprocmask(SIG_BLOCK, &set, nullptr);

      // cat reads its own /proc/self/status, so the report shows the child's signal state after
      // exec.
      CommandResult status = RunCommand(CommandOptions{.program = "cat", .args = {"/proc/self/status"}});
      // yes normally ends by SIGPIPE once head exits; the 30 s deadline bounds the run if it does
      // not.
      CommandOptions pipeline = Bash("yes | head -1");
      pipeline.deadline = std::chrono::steady_clock::now() + seconds(30);
      CommandResult yes = RunCommand(pipeline);
      return status.standardOutput + "\nyes:" + yes.standardOutput + "|" + yes.standardError + "|" +
             ErrorText(yes) + "\n";
    });
    SCOPED_TRACE(c.name);
    // After the save, the child must get the mask at start (USR2); without it, the mask current at
    // the call (USR1). Ignored signals are expected to be HUP, plus PIPE only when it was ignored
    // at start.
    EXPECT_EQ(StatusMask(report, "SigBlk"), c.saved ? Bit(SIGUSR2) : Bit(SIGUSR1));
    EXPECT_EQ(StatusMask(report, "SigIgn"), Bit(SIGHUP) | (c.pipeIgnoredAtStart ? Bit(SIGPIPE) : 0));
    // An ignored SIGPIPE changes how yes ends, so the pipeline's output is checked only when
    // SIGPIPE was at its default at start.
    if (!c.pipeIgnoredAtStart) {
      EXPECT_THAT(report, HasSubstr("\nyes:y\n||<none>\n"));
    }
  }
}

}  // namespace
}  // namespace util
