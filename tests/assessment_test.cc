// Apt and Dnf assessments through the real binary, against this machine's
// dpkg database and against fixture databases and package lists that the
// tests build under a temporary folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <tuple>

#include "common/runtime/json/reader.h"
#include "src/entity/assessment.h"
#include "src/pkg/assessment/package.h"
#include "tests/support/plugin_run.h"

namespace blackbox {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Standard output of a shell command line run by the test itself.
std::string shell(const std::string& command) {
  std::string out;
  // A command that cannot be started leaves the output empty; the exit status is never looked at.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    // Read in blocks until fread returns 0 at the end of the output.
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// command -v prints something only when the name resolves, so any output means the program is
// present.
bool haveProgram(const std::string& name) { return !shell("command -v " + name).empty(); }

// Mode 0755 lets the plugin run the script when it is found through PATH.
void writeExecutable(const std::string& path, std::string_view text) {
  WriteFileText(path, text);
  ::chmod(path.c_str(), 0755);
}

// What one plugin run gave: the parsed HTTP response, the record decoded from its body, and the
// packages decoded from that record.
struct Answer {
  ParsedResponse response;
  entity::AssessmentResponseMessage record;
  std::vector<assessment::Package> packages;  // applicationsData, when it is JSON
};

// Runs the real plugin binary once per assess call, with its config and log in a fresh temporary
// folder.
class AssessmentRun : public ::testing::Test {
 protected:
  // configMembers is the inside of the config's JSON object; callers append further members that
  // begin with a comma.
  Answer assess(std::string_view taskInput, std::vector<std::pair<std::string, std::string>> env = {},
                std::string_view configMembers = R"("requestTimeout":"60s")") {
    RunOptions options;
    // The config written from configMembers, then the log file that log() reads back.
    options.args = {WriteConfig(dir, configMembers), dir / "plugin.log"};
    // The task input travels base64-encoded in a request header; the request id is fixed.
    options.input = MakeRequest("POST", "/patching/assessment",
                                {{"X-Request-Id", "tx-13"}, {"Kestrivan-Plugin-Task-Input", Base64(taskInput)}});
    options.workDir = dir.path();
    options.env = std::move(env);
    RunResult run = RunPlugin(options);
    Answer answer;
    answer.response = ParseResponse(run.out);
    // Every case, failures included, must answer 200 OK on the result path; failures show only in
    // the record's status and error.
    EXPECT_EQ(answer.response.statusLine, "HTTP/1.1 200 OK") << run.out;
    EXPECT_EQ(answer.response.Header("Kestrivan-Plugin-Broker-Path"), "/patching_assessment_result");
    // Only whitespace may follow the JSON record in the body.
    auto st = json::Decode(answer.response.body, answer.record, json::Trailing::WhitespaceOnly);
    EXPECT_TRUE(st) << answer.response.body;
    // Failure records carry an empty applicationsData, so it is decoded only when it starts like a
    // JSON array.
    if (answer.record.ApplicationsData.starts_with('[')) {
      EXPECT_TRUE(json::Decode(answer.record.ApplicationsData, answer.packages, json::Trailing::WhitespaceOnly));
    }
    return answer;
  }
  std::string log() { return ReadFileText(dir / "plugin.log"); }

  TempDir dir;
};

// ---- Apt ----------------------------------------------------------------

// The installed packages that dpkg-query itself lists, sorted.
std::vector<std::tuple<std::string, std::string, std::string>> dpkgInstalled() {
  std::vector<std::tuple<std::string, std::string, std::string>> installed;
  // db:Status-Status is the state word; keeping only "installed" drops packages removed with their
  // configuration files left.
  std::istringstream lines(shell("dpkg-query -W -f='${db:Status-Status} ${Package} ${Version} ${Architecture}\\n'"));
  // Reading with >> splits on whitespace, so each line must hold exactly four space-free fields.
  for (std::string status, name, version, arch; lines >> status >> name >> version >> arch;)
    if (status == "installed") installed.emplace_back(name, arch, version);  // the order the report is sorted in
  // Tuples compare by name, then architecture, then version, the same order the report is sorted
  // in.
  std::sort(installed.begin(), installed.end());
  return installed;
}

TEST_F(AssessmentRun, AptListsExactlyWhatDpkgQueryListsOnThisMachine) {
  if (!haveProgram("dpkg-query") || !haveProgram("apt-get")) GTEST_SKIP() << "no dpkg/apt on this machine";
  // Other work on the machine may install packages meanwhile: compare a run
  // during which the database stayed the same.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Snapshots before and after the run; a difference means the run raced another install, and
    // the loop tries again, up to three times.
    auto before = dpkgInstalled();
    Answer a = assess(R"({"packageManager":"Apt"})");
    if (dpkgInstalled() != before) continue;
    ASSERT_EQ(a.record.Status, "SUCCESS") << a.response.body;
    EXPECT_EQ(a.record.PackageManager, "Apt");
    EXPECT_TRUE(a.record.IsDataUpdated);
    // dpkg --print-architecture ends with a line feed, hence the appended "\n".
    EXPECT_EQ(a.record.OsArch + "\n", shell("dpkg --print-architecture"));
    // With no refresh and no failure, the body must not carry an error member at all.
    EXPECT_THAT(a.response.body, ::testing::Not(HasSubstr("\"error\"")));
    std::vector<std::tuple<std::string, std::string, std::string>> got;
    for (const auto& p : a.packages) got.emplace_back(p.name, p.architecture, p.version);
    // Keeps the comparison from passing when dpkg-query printed nothing.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(got, before);  // same count, names, versions, architectures, and already sorted
    return;
  }
  FAIL() << "the dpkg database changed during every run";
}

// A dpkg database and apt lists under a temporary folder: alpha has an update
// from an ordinary suite, beta (with an epoch) one from a security suite,
// gamma none, epsilon is held, delta is removed with its configuration files
// left.
class AptFixture : public AssessmentRun {
 protected:
  // Builds the folder tree that apt.conf below points apt and dpkg at, all under fx.
  void SetUp() override {
    for (const char* sub : {"dpkg", "dpkg/updates", "dpkg/info", "lists", "lists/partial", "cache",
                            "cache/archives", "cache/archives/partial", "etc", "etc/apt.conf.d",
                            "etc/preferences.d", "etc/sources.list.d", "log"})
      ::mkdir((fx / sub).c_str(), 0755);
    // One dpkg status stanza; the trailing blank line ends it.
    auto status = [](std::string_view name, std::string_view state, std::string_view arch, std::string_view version) {
      return "Package: " + std::string(name) + "\nStatus: " + std::string(state) +
             "\nPriority: optional\nSection: misc\nMaintainer: T <t@example.org>\nArchitecture: " + std::string(arch) +
             "\nVersion: " + std::string(version) + "\nDescription: " + std::string(name) + "\n\n";
    };
    // Written out of name order so the report's sorting is exercised; delta, only config-files,
    // must be left out, and epsilon, held, must still be listed.
    WriteFileText(fx / "dpkg/status", status("gamma", "install ok installed", "amd64", "3.0") +
                                          status("alpha", "install ok installed", "amd64", "1.0-1") +
                                          status("delta", "deinstall ok config-files", "amd64", "4.0") +
                                          status("beta", "install ok installed", "all", "2:2.0-1") +
                                          status("epsilon", "hold ok installed", "amd64", "5.0"));
    WriteFileText(fx / "dpkg/available", "");
    // One Packages entry giving the version apt offers for a package.
    auto candidate = [](std::string_view name, std::string_view arch, std::string_view version) {
      return "Package: " + std::string(name) + "\nArchitecture: " + std::string(arch) + "\nVersion: " +
             std::string(version) + "\nPriority: optional\nMaintainer: T <t@example.org>\nFilename: pool/" +
             std::string(name) + ".deb\nSize: 100\nDescription: " + std::string(name) + "\n\n";
    };
    // A Release file; its Origin, Version and Suite are what the expected updateSource
    // "Example:12.5/stable" is made of.
    auto release = [](std::string_view origin, std::string_view suite, std::string_view version) {
      return "Origin: " + std::string(origin) + "\nLabel: " + std::string(origin) + "\nSuite: " +
             std::string(suite) + "\nVersion: " + std::string(version) +
             "\nCodename: bookworm\nArchitectures: amd64\nComponents: main\n";
    };
    // file: sources whose folders do not exist: the hand-written lists stand
    // in for them, and a refresh fails at once.
    WriteFileText(fx / "lists/_nonexistent_debian_dists_stable_main_binary-amd64_Packages",
                  candidate("alpha", "amd64", "1.1-1"));
    // The list file names follow the file: URIs of sources.list, so apt takes these files as those
    // sources' indexes.
    WriteFileText(fx / "lists/_nonexistent_debian_dists_stable_Release", release("Example", "stable", "12.5"));
    // The security suite offers beta a higher revision under the same epoch 2.
    WriteFileText(fx / "lists/_nonexistent_security_dists_stable-security_main_binary-amd64_Packages",
                  candidate("beta", "all", "2:2.0-1+sec1"));
    WriteFileText(fx / "lists/_nonexistent_security_dists_stable-security_Release",
                  release("Example-Security", "stable-security", "12"));
    // trusted=yes lets apt use these sources though their Release files are unsigned.
    WriteFileText(fx / "etc/sources.list",
                  "deb [trusted=yes] file:/nonexistent/debian stable main\n"
                  "deb [trusted=yes] file:/nonexistent/security stable-security main\n");
    std::string d = fx.path();
    // Points apt's state, status, cache, configuration, preferences and log folders into fx, so
    // the host's apt setup is neither read nor changed; the architecture is pinned to amd64
    // whatever the host runs.
    WriteFileText(fx / "apt.conf", "Dir \"/\";\nDir::State \"" + d + "/\";\nDir::State::lists \"" + d +
                                       "/lists/\";\nDir::State::status \"" + d + "/dpkg/status\";\nDir::Cache \"" + d +
                                       "/cache/\";\nDir::Etc \"" + d + "/etc/\";\nDir::Etc::SourceList \"" + d +
                                       "/etc/sources.list\";\nDir::Etc::SourceParts \"" + d +
                                       "/etc/sources.list.d/\";\nDir::Etc::Parts \"" + d +
                                       "/etc/apt.conf.d/\";\nDir::Etc::Preferences \"" + d +
                                       "/etc/preferences\";\nDir::Etc::PreferencesParts \"" + d +
                                       "/etc/preferences.d/\";\nDir::Log \"" + d +
                                       "/log/\";\nAPT::Architecture \"amd64\";\nAPT::Architectures { \"amd64\"; };\n");
    // The fixture only means something with the real dpkg-query and apt-get, so the test skips
    // without them.
    if (!haveProgram("dpkg-query") || !haveProgram("apt-get")) GTEST_SKIP() << "no dpkg/apt on this machine";
  }
  // DPKG_ADMINDIR points dpkg-query at the fixture database, APT_CONFIG points apt at the
  // fixture's apt.conf.
  std::vector<std::pair<std::string, std::string>> fixtureEnv() {
    return {{"DPKG_ADMINDIR", fx / "dpkg"}, {"APT_CONFIG", fx / "apt.conf"}};
  }

  TempDir fx;
};

// delta is absent and epsilon listed without an update; alpha's update is from the ordinary suite,
// while beta's, from stable-security, is the one flagged security.
constexpr const char* kAptFixtureData =
    R"([{"name":"alpha","version":"1.0-1","architecture":"amd64","availableVersion":"1.1-1",)"
    R"("updateSource":"Example:12.5/stable","security":false},)"
    R"({"name":"beta","version":"2:2.0-1","architecture":"all","availableVersion":"2:2.0-1+sec1",)"
    R"("updateSource":"Example-Security:12/stable-security","security":true},)"
    R"({"name":"epsilon","version":"5.0","architecture":"amd64"},)"
    R"({"name":"gamma","version":"3.0","architecture":"amd64"}])";

TEST_F(AptFixture, PendingUpdatesSourcesAndSecurityFlagsAreExact) {
  // No refreshPackageLists here, so the hand-written lists are read as they stand.
  Answer a = assess(R"({"packageManager":"Apt"})", fixtureEnv());
  EXPECT_EQ(a.record.ApplicationsData, kAptFixtureData);
  // packageManager opens the body and status closes it; the user name and the architecture between
  // them depend on the machine.
  EXPECT_THAT(a.response.body, StartsWith(R"({"packageManager":"Apt","currentLoggedInUser":")"));
  EXPECT_THAT(a.response.body, HasSubstr(R"(,"isDataUpdated":true,"osArch":")"));
  EXPECT_THAT(a.response.body, ::testing::EndsWith(R"(","status":"SUCCESS"})"));
  EXPECT_THAT(log(), HasSubstr("Received application data from assessment"));
}

TEST_F(AptFixture, FailedRefreshIsNotedAndTheReportStillMade) {
  // The refresh fails at once on the missing file: sources, yet the record keeps SUCCESS and the
  // same data, with the failure noted in its error.
  Answer a = assess(R"({"packageManager":"Apt","refreshPackageLists":true})", fixtureEnv());
  EXPECT_EQ(a.record.Status, "SUCCESS");
  EXPECT_EQ(a.record.ApplicationsData, kAptFixtureData);
  EXPECT_THAT(a.record.Error, StartsWith("refreshing the package lists failed: apt-get failed: E: Failed to fetch "
                                         "file:/nonexistent/"));
  EXPECT_THAT(log(), HasSubstr("refreshing the package lists failed"));
}

TEST_F(AptFixture, FailuresGiveOneFailureRecordAndNoData) {
  // An empty folder used as the whole PATH, so no tool is found at all.
  std::string tools = fx / "bin";
  ::mkdir(tools.c_str(), 0755);
  // Holds links to dpkg-query and dpkg only, so apt-get alone is missing.
  std::string onlyDpkg = fx / "only-dpkg";
  ::mkdir(onlyDpkg.c_str(), 0755);
  for (const char* name : {"dpkg-query", "dpkg"})
    ASSERT_EQ(::symlink(("/usr/bin/" + std::string(name)).c_str(), (onlyDpkg + "/" + name).c_str()), 0);
  std::string slow = fx / "slow";
  ::mkdir(slow.c_str(), 0755);
  // Sleeps well past the 1s scriptTimeout of its case, so the run must hit the deadline.
  writeExecutable(slow + "/dpkg-query", "#!/bin/sh\nexec sleep 30\n");
  std::string garbled = fx / "garbled";
  ::mkdir(garbled.c_str(), 0755);
  // Prints one line in no form the package parser accepts.
  writeExecutable(garbled + "/dpkg-query", "#!/bin/sh\necho 'not a package line'\n");
  std::string corrupt = fx / "corrupt";
  ::mkdir(corrupt.c_str(), 0755);
  // A status file dpkg-query cannot parse, and an apt.conf with a syntax error.
  WriteFileText(corrupt + "/status", "Package: x\nnonsense\n");
  WriteFileText(corrupt + "/apt.conf", "Dir \"/\"\n{{{\n");

  // Each case breaks one thing; the error is matched only as a prefix, since the tools' messages
  // may go on.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::string configMembers;
    std::string error;  // the start of the record's error
  } cases[] = {
      {"no dpkg at all", {{"PATH", tools}}, "", "Apt is not available on this device: dpkg-query not found"},
      {"no apt-get", {{"PATH", onlyDpkg}}, "", "Apt is not available on this device: apt-get not found"},
      {"dpkg-query error",
       {{"DPKG_ADMINDIR", corrupt}},
       "",
       "dpkg-query failed: dpkg-query: error: parsing file '" + corrupt + "/status' near line 1"},
      {"apt-get error", {{"APT_CONFIG", corrupt + "/apt.conf"}}, "", "apt-get failed: E: Syntax error"},
      {"time limit", {{"PATH", slow + ":/usr/bin:/bin"}}, R"(,"scriptTimeout":"1s")",
       "dpkg-query did not finish within the time limit of 1s"},
      {"unreadable output", {{"PATH", garbled + ":/usr/bin:/bin"}}, "",
       "cannot read the output of dpkg-query, line 1: \"not a package line\""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto env = c.env;
    // Fixture variables are added only where the case sets none of its own, so the corrupt cases
    // replace DPKG_ADMINDIR or APT_CONFIG.
    for (auto [name, value] : fixtureEnv())
      if (std::none_of(env.begin(), env.end(), [&](const auto& e) { return e.first == name; }))
        env.emplace_back(name, value);
    // configMembers starts with a comma, so it appends to requestTimeout.
    Answer a = assess(R"({"packageManager":"Apt"})", env, R"("requestTimeout":"60s")" + c.configMembers);
    EXPECT_EQ(a.record.Status, "FAIL");
    EXPECT_EQ(a.record.PackageManager, "Apt");
    EXPECT_THAT(a.record.Error, StartsWith(c.error));
    // A failure record carries neither package data nor an architecture.
    EXPECT_EQ(a.record.ApplicationsData, "");
    EXPECT_EQ(a.record.OsArch, "");
  }
}

// ---- Dnf ----------------------------------------------------------------

// The fixture database and repositories of tests/support/dnf_fixture.sh, with
// wrappers that point the real rpm and dnf at them placed first in PATH.
TEST_F(AssessmentRun, DnfFromCacheAfterRefreshAndInstalledOnlyWithoutCache) {
  // Skips unless every tool that the fixture script or the plugin needs is installed.
  for (const char* tool : {"rpm", "dnf", "rpmbuild", "createrepo_c", "modifyrepo_c"})
    if (!haveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir fx;
  // The script builds the rpm database, the repositories and the wrappers under fx, and must exit
  // 0.
  ASSERT_EQ(std::system((std::string(PLUGIN_SOURCE_DIR) + "/tests/support/dnf_fixture.sh " + fx.path()).c_str()), 0);
  // The wrappers in fx/bin come first; the system folders follow for every other program.
  std::vector<std::pair<std::string, std::string>> env = {{"PATH", fx / "bin" + ":/usr/bin:/bin"}};
  const std::string installedOnly =
      R"([{"name":"alpha","version":"1.0-1","architecture":"x86_64"},)"
      R"({"name":"beta","version":"2:2.0-1","architecture":"noarch"},)"
      R"({"name":"gamma","version":"3.0-1","architecture":"x86_64"}])";

  // Nothing cached yet: the installed packages only, not claimed up to date.
  Answer cold = assess(R"({"packageManager":"Dnf"})", env);
  EXPECT_EQ(cold.record.Status, "SUCCESS") << cold.response.body;
  EXPECT_EQ(cold.record.ApplicationsData, installedOnly);
  // With nothing cached, the installed packages are listed but isDataUpdated is false.
  EXPECT_FALSE(cold.record.IsDataUpdated);
  // rpm --eval prints the architecture with a line feed, hence the appended "\n".
  EXPECT_EQ(cold.record.OsArch + "\n", shell("rpm --eval '%{_arch}'"));

  // The refresh fills the cache; "Yum" is the same strategy under another name.
  for (const char* manager : {"Dnf", "Yum"}) {
    SCOPED_TRACE(manager);
    // Each run refreshes first, and its query then reads the cache that refresh filled.
    Answer warm = assess(std::string(R"({"packageManager":")") + manager + R"(","refreshPackageLists":true})", env);
    // The record names the manager exactly as the task asked for it.
    EXPECT_EQ(warm.record.PackageManager, manager);
    EXPECT_EQ(warm.record.Status, "SUCCESS") << warm.response.body;
    EXPECT_EQ(warm.record.Error, "");
    EXPECT_TRUE(warm.record.IsDataUpdated);
    EXPECT_EQ(warm.record.ApplicationsData,
              R"([{"name":"alpha","version":"1.0-1","architecture":"x86_64","availableVersion":"1.1-1",)"
              R"("updateSource":"fx-base","security":false},)"
              R"({"name":"beta","version":"2:2.0-1","architecture":"noarch","availableVersion":"2:2.0-2",)"
              R"("updateSource":"fx-security","security":true},)"
              R"({"name":"gamma","version":"3.0-1","architecture":"x86_64"}])");
  }

  // Without rpm there is nothing to report.
  Answer none = assess(R"({"packageManager":"Dnf"})", {{"PATH", fx / "repos.d"}});
  // The PATH above is fx/repos.d, where rpm is not found, so the run fails before any tool starts.
  EXPECT_EQ(none.record.Status, "FAIL");
  EXPECT_EQ(none.record.Error, "Dnf is not available on this device: rpm not found");
}

}  // namespace
}  // namespace blackbox
