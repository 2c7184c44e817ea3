#pragma once

// Runs the real plugin binary as a child process with real pipes, for
// black-box tests.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace blackbox {

// A fresh temporary folder, removed with everything below it at the end.
using testsupport::TempDir;

struct RunOptions {
  std::vector<std::string> args;  // after argv[0]
  std::string input;              // written to standard input, which is then closed
  bool keepStdinOpen = false;     // leave standard input open after `input`
  std::string workDir;            // "" keeps the test's working directory
  std::string argv0;              // "" uses the binary's path
  std::vector<std::pair<std::string, std::string>> env;  // added or replaced
  std::chrono::seconds timeout{120};                     // the child is killed after this
  std::uint64_t addressSpaceLimit = 0;                   // the child's RLIMIT_AS in bytes; 0: unchanged
};

struct RunResult {
  std::string out;   // standard output
  std::string err;   // standard error
  int exitStatus = -1;  // -1 when killed by a signal
  int endSignal = 0;    // the signal that ended it, 0 when it exited
  bool timedOut = false;
};

// The plugin binary built by this project.
const std::string& PluginBinary();

RunResult RunPlugin(const RunOptions& options);

// A plugin started in the background, for tests that act on it while it runs
// (signals). Finish collects its output and reaps it; the destructor kills
// and reaps it if Finish was not called.
class StartedPlugin {
 public:
  explicit StartedPlugin(const RunOptions& options);
  ~StartedPlugin();
  StartedPlugin(const StartedPlugin&) = delete;
  StartedPlugin& operator=(const StartedPlugin&) = delete;

  int pid() const { return pid_; }
  // Writes the whole input now (closing standard input unless it is kept open).
  void WriteInput();
  RunResult Finish();

 private:
  RunOptions options_;
  int pid_ = -1;
  int inFd_ = -1, outFd_ = -1, errFd_ = -1;
};

// An HTTP/1.1 request; headers are written in the given order.
std::string MakeRequest(std::string_view method, std::string_view target,
                        const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view body = {});

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, std::string_view text);
std::string Base64(std::string_view bytes);

// A configuration file with the example configuration's route and broker paths, the given
// extra members (JSON text without braces, e.g. R"("requestTimeout":"1s")"),
// written to dir/config.json. Returns its path.
std::string WriteConfig(const TempDir& dir, std::string_view extraMembers = {});

// The response split into status line, header lines (without CR LF) and body.
struct ParsedResponse {
  std::string statusLine;
  std::vector<std::string> headerLines;
  std::string body;
  bool wellFormed = false;
  std::string Header(std::string_view name) const;  // first value, "" when absent
};
ParsedResponse ParseResponse(std::string_view raw);

}  // namespace blackbox
