/*
 * Helpers for black-box tests that start the plugin binary as a child process with its standard
 * streams on pipes, feed it input and collect its output under a deadline, and build or parse the
 * HTTP text and files the tests exchange with it. The StartedPlugin constructor forks and execs.
 * Finish, called directly, through RunPlugin or from the destructor, pumps the pipes with poll
 * until both output streams reach end of file, then reaps the child. WriteInput may run in between
 * to push the input early. From the first start on, the parent ignores SIGPIPE, so a write into a
 * closed pipe fails with an error instead of ending the test.
 */
#include "tests/support/plugin_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace blackbox {

const std::string& PluginBinary() {
  // Computed once per process, so changing PLUGIN_BINARY after the first call has no effect. The
  // environment variable wins over the compile-time macro, which wins over the relative default.
  static const std::string path = [] {
    if (const char* env = std::getenv("PLUGIN_BINARY")) return std::string(env);
#ifdef PLUGIN_BINARY
    return std::string(PLUGIN_BINARY);
#else
    return std::string("build/patching-plugin");
#endif
  }();
  return path;
}

// The temporary is destroyed right after Finish has reaped the child, so the destructor does
// nothing more.
RunResult RunPlugin(const RunOptions& options) { return StartedPlugin(options).Finish(); }

StartedPlugin::StartedPlugin(const RunOptions& options) : options_(options) {
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the pipe ends out of the exec'd program; dup2 onto 0, 1 and 2 gives the copies
  // no close-on-exec flag, so only the three standard streams survive exec.
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  // The argument strings are built before fork, so the child only calls async-signal-safe
  // functions until it reaches setenv. argv0 changes only argv[0]; execv below always runs
  // PluginBinary().
  std::vector<std::string> argvStore;
  argvStore.push_back(options.argv0.empty() ? PluginBinary() : options.argv0);
  for (const auto& a : options.args) argvStore.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // Exit status 126 means the child failed to set itself up (chdir or setrlimit). Status 127
    // means execv itself failed.
    if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) ::_exit(126);
    for (const auto& [k, v] : options.env) ::setenv(k.c_str(), v.c_str(), 1);
    ::signal(SIGPIPE, SIG_DFL);
    // Both the soft and the hard limit are set, so the plugin cannot raise its own address-space
    // limit again.
    if (options.addressSpaceLimit != 0) {
      rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execv(PluginBinary().c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // A plugin that answers before reading all of its input must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  // The handles are stored only after fork succeeded; until then pid_ stays -1, so the destructor
  // of a failed construction would do nothing.
  pid_ = pid;
  inFd_ = in[1];
  outFd_ = out[0];
  errFd_ = err[0];
}

StartedPlugin::~StartedPlugin() {
  // Finish sets pid_ to -1, so after an explicit Finish the destructor neither kills nor waits.
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  // Clearing the input makes Finish skip all writing and close standard input at once, unless
  // keepStdinOpen is set.
  options_.input.clear();
  (void)Finish();
}

void StartedPlugin::WriteInput() {
  // Runs while inFd_ is still blocking, so each write waits for the child to read. A write error
  // such as EPIPE drops the rest of the input.
  std::string_view pending = options_.input;
  while (!pending.empty()) {
    ssize_t k = ::write(inFd_, pending.data(), pending.size());
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    pending.remove_prefix(static_cast<std::size_t>(k));
  }
  // Finish then sees no pending input and closes standard input at its start, unless keepStdinOpen
  // is set.
  options_.input.clear();
}

RunResult StartedPlugin::Finish() {
  const RunOptions& options = options_;
  const pid_t pid = pid_;
  int out[2] = {outFd_, -1}, err[2] = {errFd_, -1};
  RunResult result;
  std::string_view pending = options.input;
  int inFd = inFd_;
  // With nothing to send, the child gets end of file on standard input at once. Otherwise the
  // write end becomes non-blocking, so a full pipe cannot stall reading the child's output.
  if (pending.empty() && !options.keepStdinOpen) {
    ::close(inFd);
    inFd = -1;
  } else {
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  bool outOpen = true, errOpen = true;
  char buf[65536];
  // The loop ends only when both stdout and stderr reach end of file or a read error, or when the
  // deadline passes. A descendant still holding a pipe end therefore keeps it running until the
  // timeout.
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (outOpen) { fds[n] = {out[0], POLLIN, 0}; outIdx = n++; }
    if (errOpen) { fds[n] = {err[0], POLLIN, 0}; errIdx = n++; }
    if (inFd >= 0 && !pending.empty()) { fds[n] = {inFd, POLLOUT, 0}; inIdx = n++; }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    // Sleeps at most one second per round, so the deadline is checked at least once a second.
    // EINTR or a zero result just starts another round.
    int r = ::poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    // Any revents, POLLHUP included, triggers a read; a return of 0 or less marks the stream as
    // finished.
    if (outIdx >= 0 && fds[outIdx].revents) {
      ssize_t k = ::read(out[0], buf, sizeof buf);
      if (k <= 0) outOpen = false; else result.out.append(buf, k);
    }
    if (errIdx >= 0 && fds[errIdx].revents) {
      ssize_t k = ::read(err[0], buf, sizeof buf);
      if (k <= 0) errOpen = false; else result.err.append(buf, k);
    }
    if (inIdx >= 0 && fds[inIdx].revents) {
      ssize_t k = ::write(inFd, pending.data(), pending.size());
      if (k > 0) pending.remove_prefix(k);
      // A hard write error such as EPIPE discards the remaining input; EAGAIN and EINTR keep it
      // for the next round.
      if (k < 0 && errno != EAGAIN && errno != EINTR) pending = {};
      if (pending.empty() && !options.keepStdinOpen) {
        ::close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  // After a timeout the child was sent SIGKILL, so this wait returns and yields WIFSIGNALED with
  // SIGKILL: exitStatus -1 and endSignal 9.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

std::string MakeRequest(std::string_view method, std::string_view target,
                        const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body) {
  std::string r;
  // Host is always localhost. GET and path "/" with no headers and no body give "GET /
  // HTTP/1.1\r\nHost: localhost\r\n\r\n".
  r.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: localhost\r\n");
  for (const auto& [k, v] : headers) r.append(k).append(": ").append(v).append("\r\n");
  // Content-Length is added only for a non-empty body, after the caller's headers.
  if (!body.empty()) r.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  r.append("\r\n").append(body);
  return r;
}

std::string ReadFileText(const std::string& path) {
  // A file that cannot be opened yields an empty string.
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFileText(const std::string& path, std::string_view text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string Base64(std::string_view bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Each full group of 3 bytes becomes 4 characters; a leftover 1 or 2 bytes is padded with "=="
  // or "=". For example, "Ma" packs to 0x4D6100, giving indexes 19, 22 and 4, which makes "TWE=".
  // An empty input returns "".
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  if (bytes.size() - i == 1) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string WriteConfig(const TempDir& dir, std::string_view extraMembers) {
  std::string json = R"({"pluginPath":{"cleanUp":"/patching/config/cleanUp","install":"/patching/install",)"
                     R"("builtinUpdate":"/patching/builtInUpdate","postpone":"/patching/patching/postpone",)"
                     R"("assessment":"/patching/assessment"},)"
                     R"("agentPath":{"data":"/patching_execution_result","postpone":"/patching_postpone_result",)"
                     R"("assessment":"/patching_assessment_result"},"logLevel":"DEBUG")";
  // The extra members go after a comma, before the closing brace, so they must be complete
  // "key":value pairs.
  if (!extraMembers.empty()) json.append(",").append(extraMembers);
  json.append("}");
  std::string path = dir / "config.json";
  WriteFileText(path, json);
  return path;
}

std::string ParsedResponse::Header(std::string_view name) const {
  for (const auto& line : headerLines) {
    // The name must match exactly (case-sensitive) and be followed by a colon with at least one
    // more character. One leading space is removed, so "X-Request-Id: tx-5" gives "tx-5" and
    // "X-Request-Id: " gives "".
    if (line.size() > name.size() + 1 && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':') {
      std::string value = line.substr(name.size() + 1);
      if (!value.empty() && value[0] == ' ') value.erase(0, 1);
      return value;
    }
  }
  return "";
}

ParsedResponse ParseResponse(std::string_view raw) {
  ParsedResponse p;
  std::size_t end = raw.find("\r\n\r\n");
  // Without the blank line that ends the head, everything stays empty and wellFormed is false.
  if (end == std::string_view::npos) return p;
  std::string_view head = raw.substr(0, end);
  p.body = std::string(raw.substr(end + 4));
  std::size_t pos = 0;
  bool first = true;
  // The head is split on CR LF. The first line becomes the status line and every later one a
  // header line; the last line has no CR LF, which ends the loop.
  while (pos <= head.size()) {
    std::size_t eol = head.find("\r\n", pos);
    std::string_view line = head.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    if (first) p.statusLine = std::string(line);
    else p.headerLines.emplace_back(line);
    first = false;
    if (eol == std::string_view::npos) break;
    pos = eol + 2;
  }
  p.wellFormed = p.statusLine.starts_with("HTTP/1.1 ");
  return p;
}

}  // namespace blackbox
