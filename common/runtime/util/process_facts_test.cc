/*
 * Checks ProcessName, InvocationPath and the default log file names by running this test binary
 * again under chosen argv[0] values. In the child a static initialiser finds the probe variable,
 * writes five lines to a file and exits before any test runs. The parent spawns the child, waits
 * for it and reads those lines into Facts. Hostname is compared directly with gethostname.
 */
#include "common/runtime/util/process_facts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/runtime/logger/config.h"

extern char** environ;

namespace util {
namespace {

// Its presence marks a probe run; its value names the file to write.
constexpr const char* kProbeVariable = "PROCESS_FACTS_PROBE_OUTPUT";

// Started again as a probe, this binary reports the facts from a static
// initialiser (before main, like the loggers made there) and ends.
const bool kProbed = [] {
  const char* output = std::getenv(kProbeVariable);
  if (output == nullptr) return false;
  logger::Config unnamed, named, sameName;
  named.Name = "My Service";
  sameName.Name = ProcessName();
  std::ofstream(output) << ProcessName() << '\n'
                        << InvocationPath() << '\n'
                        << unnamed.fileName() << '\n'
                        << named.fileName() << '\n'
                        << sameName.fileName() << '\n';
  // The child ends inside static initialisation, so main and the test suite never run there, and
  // _exit skips exit handlers and static destructors.
  _exit(0);
}();

struct Facts {
  std::string name, path, defaultFile, namedFile, sameNameFile;
  // The defaulted == lets one EXPECT_EQ compare all five fields; operator<< prints them all on a
  // mismatch.
  bool operator==(const Facts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Facts& f) {
  return os << f.name << " | " << f.path << " | " << f.defaultFile << " | " << f.namedFile << " | "
            << f.sameNameFile;
}

// Runs this test binary under another argv[0] and reads what it reports.
Facts probe(const std::string& argv0) {
  std::string pattern = ::testing::TempDir() + "facts.XXXXXX";
  // mkstemp fills in the XXXXXX in place and creates the file; only its name is needed, so the
  // descriptor is closed at once.
  int fd = mkstemp(pattern.data());
  EXPECT_GE(fd, 0);
  close(fd);
  std::string variable = std::string(kProbeVariable) + "=" + pattern;
  std::vector<char*> env;
  // The parent's environment plus the probe variable, null-terminated as the spawn call requires.
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(variable.data());
  env.push_back(nullptr);
  std::string arg = argv0;
  char* argv[] = {arg.data(), nullptr};
  pid_t pid = 0;
  // /proc/self/exe runs this same binary whatever argv[0] says, so only argv[0] varies between the
  // cases.
  EXPECT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Facts f;
  std::ifstream in(pattern);
  std::getline(in, f.name);
  std::getline(in, f.path);
  std::getline(in, f.defaultFile);
  std::getline(in, f.namedFile);
  std::getline(in, f.sameNameFile);
  std::filesystem::remove(pattern);
  return f;
}

TEST(ProcessFactsTest, ComeFromTheFirstArgument) {
  struct Case {
    std::string argv0;
    Facts want;
  };
  const Case cases[] = {
      {"/opt/agent/bin/agent",
       {"agent", "/opt/agent/bin", "/opt/agent/bin/agent.log", "/opt/agent/bin/agent-MyService.log",
        "/opt/agent/bin/agent.log"}},
      {"agent", {"agent", ".", "agent.log", "agent-MyService.log", "agent.log"}},
      {"./bin/agent", {"agent", "./bin", "./bin/agent.log", "./bin/agent-MyService.log", "./bin/agent.log"}},
      {"/agent", {"agent", "/", "/agent.log", "/agent-MyService.log", "/agent.log"}},
  };
  for (const Case& c : cases) EXPECT_EQ(probe(c.argv0), c.want) << c.argv0;
}

TEST(ProcessFactsTest, HostnameIsTheMachinesName) {
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  // The second call, with a different fallback, must still give the real name; a fallback appears
  // only when the name cannot be read.
  EXPECT_EQ(Hostname("fallback"), name);
  EXPECT_EQ(Hostname("other"), name);
}

}  // namespace
}  // namespace util
