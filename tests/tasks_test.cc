// Assessment, built-in update and clean-up through the real binary, with
// their effect on a temporary working directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "tests/support/plugin_run.h"

namespace blackbox {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test gets a fresh temporary folder. send runs the plugin there, with the config and log
// paths as arguments, and sends one POST that carries request id tx-5 and the task input header.
class Tasks : public ::testing::Test {
 protected:
  // encode false sends the task input as raw text, so a case can send an empty header value. Every
  // call rewrites config.json, and the log file keeps growing across calls in one test.
  RunResult send(std::string_view path, std::string_view taskInputJson, bool encode = true) {
    std::string cfg = WriteConfig(dir, R"("requestTimeout":"20s")");
    RunOptions options;
    options.args = {cfg, dir / "plugin.log"};
    options.input = MakeRequest("POST", path,
                                {{"X-Request-Id", "tx-5"},
                                 {"Kestrivan-Plugin-Task-Input",
                                  encode ? Base64(taskInputJson) : std::string(taskInputJson)}});
    options.workDir = dir.path();
    return RunPlugin(options);
  }
  // Yields "" if the plugin never wrote its log.
  std::string log() { return ReadFileText(dir / "plugin.log"); }

  TempDir dir;
};

// A regex fragment for an ISO-8601 UTC timestamp with an optional fraction of 1 to 9 digits, used
// because the record's time cannot be predicted.
constexpr const char* kTimestamp = R"("timestampUTC":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?Z")";

TEST_F(Tasks, AssessmentOfWingetHasNoData) {
  auto r = send("/patching/assessment", R"({"packageManager":"Winget"})");
  // The exact response bytes are checked: the 204 status still carries the body "null", and the
  // request id is echoed back.
  EXPECT_EQ(r.out,
            "HTTP/1.1 204 No Content\r\nConnection: close\r\nContent-Type: text/json\r\n"
            "Kestrivan-Plugin-Broker-Path: /patching_assessment_result\r\nKestrivan-Plugin-Persist-Data: true\r\n"
            "X-Request-Id: tx-5\r\n\r\nnull");
  EXPECT_THAT(log(), HasSubstr("getting all the application installed : No data expected"));
}

TEST_F(Tasks, AssessmentFailureRecords) {
  struct Case {
    std::string input;
    bool encode;
    // The lowercase package-manager value is rejected, an empty object has no source, and an empty
    // header has no task input.
    std::string error;  // "" : no "error" member
  } cases[] = {
      {R"({"packageManager":"winget"})", true, "source not supported"},
      {R"({})", true, "source is blank"},
      {"", false, "taskInput is blank"},
  };
  for (const auto& c : cases) {
    auto r = send("/patching/assessment", c.input, c.encode);
    auto p = ParseResponse(r.out);
    EXPECT_EQ(p.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(p.Header("Kestrivan-Plugin-Broker-Path"), "/patching_assessment_result");
    EXPECT_EQ(p.Header("X-Request-Id"), "tx-5");
    // c.error goes into the regex unescaped, so a new case must not put regex special characters
    // in it.
    std::regex record(std::string(R"re(\{"packageManager":"Winget","currentLoggedInUser":"",)re") + kTimestamp +
                      R"re(,"applicationsData":"","isDataUpdated":false,"osArch":"","status":"FAIL","error":")re" +
                      c.error + "\"\\}");
    EXPECT_TRUE(std::regex_match(p.body, record)) << p.body;
  }
  // Checked once after all three cases, since they share one log file.
  EXPECT_THAT(log(), HasSubstr("ERROR  500 error during assessment"));
}

// The params JSON is Base64-encoded into a JSON string inside the item, the way the plugin expects
// it.
std::string item(std::string_view type, std::string_view paramsJson) {
  return std::string(R"({"executionID":"e","type":")") + std::string(type) + R"(","params":")" +
         Base64(paramsJson) + "\"}";
}

// The list holds items that must fail (registry, the missing file, and the miscapitalised type)
// mixed with items that must succeed, to show that a failing item does not stop the later ones.
// The mode and owner set here must survive the rewrite.
TEST_F(Tasks, BuiltInUpdateAppliesItemsAndKeepsGoing) {
  WriteFileText(dir / "app.conf", "port=1 port=1 port=1 host=x");
  ::chmod((dir / "app.conf").c_str(), 0640);
  ::chown((dir / "app.conf").c_str(), 1234, 5678);
  fs::create_directories(dir / "shared");
  // 493 is 0755 written in decimal. The expected mode 04755 below shows that the added 8388608
  // (bit 23) comes out as the set-user-ID bit.
  std::string list = "[" + item("registry", R"({"file":"x","keyValue":{"a":"b"}})") + "," +
                     item("config_file", R"({"files":["missing.conf","app.conf"],"find":"port=1","replace":"port=22"})") +
                     "," + item("Config_File", "{}") + "," +
                     item("folder_permission", R"({"dir":"shared","mode":)" + std::to_string(493 + 8388608) + "}") +
                     "]";
  auto r = send("/patching/builtInUpdate", list);
  EXPECT_EQ(r.out,
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/json\r\nX-Request-Id: tx-5\r\n\r\n"
            "BUILT-IN UPDATE");
  EXPECT_EQ(ReadFileText(dir / "app.conf"), "port=22 port=22 port=22 host=x");
  struct stat st;
  ASSERT_EQ(::stat((dir / "app.conf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  ASSERT_EQ(::stat((dir / "shared").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 04755u);
  EXPECT_THAT(log(), HasSubstr("ERROR  not implemented for current os Detect built-in update failed"));
  EXPECT_THAT(log(), HasSubstr("ERROR  wrong built-in update type Detect built-in update failed"));
}

TEST_F(Tasks, BuiltInUpdateEdgeItems) {
  WriteFileText(dir / "a.conf", "ab");
  // An empty find string puts the replacement before every character and at the end, so "ab"
  // becomes "-a-b-".
  auto r = send("/patching/builtInUpdate",
                "[" + item("config_file", R"({"files":["a.conf"],"find":"","replace":"-"})") + "," +
                    item("config_file", R"({"files":["nope.conf"],"find":"a","replace":"b"})") + "]");
  EXPECT_THAT(r.out, HasSubstr("\r\n\r\nBUILT-IN UPDATE"));
  EXPECT_EQ(ReadFileText(dir / "a.conf"), "-a-b-");
  EXPECT_THAT(log(), HasSubstr("files dows not exist"));

  // An object instead of a list, a numeric type, and params that are not Base64 each make the
  // whole request fail with a 500 routed to /errors.
  for (std::string bad : {R"({"type":"config_file"})", R"([{"type":1}])", R"([{"params":"%%%"}])"}) {
    auto p = ParseResponse(send("/patching/builtInUpdate", bad).out);
    EXPECT_EQ(p.statusLine, "HTTP/1.1 500 Internal Server Error") << bad;
    EXPECT_EQ(p.Header("Kestrivan-Plugin-Broker-Path"), "/errors");
  }
  // An empty list or null changes nothing and is acknowledged.
  for (std::string empty : {"[]", "null"})
    EXPECT_THAT(send("/patching/builtInUpdate", empty).out, HasSubstr("\r\n\r\nBUILT-IN UPDATE"));
}

// A folder that takes no new file, holding one file that can be written: a
// read-only file system with a writable file bound onto one of its files.
class ReadOnlyFolder : public Tasks {
 protected:
  // Skips unless running as root and tmpfs can be mounted. mounts_ records each mount that
  // succeeded, so TearDown undoes only those.
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root to mount file systems";
    }
    fs::create_directories(dir / "ro");
    if (!sh("mount -t tmpfs -o size=64k tmpfs " + dir / "ro")) {
      GTEST_SKIP() << "mounting is not permitted here";
    }
    mounts_.push_back(dir / "ro");
    // The files are created before the remount makes the folder read-only. The bind mount makes
    // writes to ro/app.conf land in writable.conf, so only an in-place rewrite of that file can
    // succeed.
    WriteFileText(dir / "ro/app.conf", "");
    WriteFileText(dir / "ro/fixed.conf", "port=1");
    WriteFileText(dir / "writable.conf", "port=1 host=x");
    ASSERT_TRUE(sh("mount --bind " + dir / "writable.conf" + " " + dir / "ro/app.conf"));
    mounts_.push_back(dir / "ro/app.conf");
    ASSERT_TRUE(sh("mount -o remount,ro " + dir / "ro"));
  }
  void TearDown() override {
    // Unmounts in reverse order, because the bind mount sits inside the tmpfs and must go first.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) EXPECT_TRUE(sh("umount " + *it));
  }
  // Standard error is discarded; the call counts as successful only when the shell exits with
  // status 0.
  static bool sh(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

  std::vector<std::string> mounts_;
};

TEST_F(ReadOnlyFolder, BuiltInUpdateRewritesAWritableFileInPlace) {
  std::string list = "[" + item("config_file", R"({"files":["ro/app.conf"],"find":"port=1","replace":"port=22"})") +
                     "," + item("config_file", R"({"files":["ro/fixed.conf"],"find":"port=1","replace":"port=22"})") +
                     "]";
  auto r = send("/patching/builtInUpdate", list);
  EXPECT_THAT(r.out, HasSubstr("\r\n\r\nBUILT-IN UPDATE"));
  // writable.conf shows the change because it is the file behind ro/app.conf.
  EXPECT_EQ(ReadFileText(dir / "writable.conf"), "port=22 host=x");
  // The file that cannot be written either: its own error, not the folder's.
  EXPECT_EQ(ReadFileText(dir / "ro/fixed.conf"), "port=1");
  EXPECT_THAT(log(), HasSubstr("ERROR  open ro/fixed.conf: read-only file system Detect built-in update failed"));
}

// The Downloads tree holds a symlink to a folder outside it, and Linked is itself such a symlink.
// keep.txt surviving shows that removal never follows links, and a missing folder is still
// answered with 200.
TEST_F(Tasks, CleanUpRemovesTheNamedFolder) {
  fs::create_directories(dir / "Downloads/sub/deeper");
  WriteFileText(dir / "Downloads/sub/deeper/f.bin", "x");
  TempDir outside;
  WriteFileText(outside / "keep.txt", "keep");
  fs::create_directory_symlink(outside.path(), dir / "Linked");
  fs::create_directory_symlink(outside.path(), dir / "Downloads/sub/linked");

  for (std::string name : {"Downloads", "Missing", "Linked"}) {
    auto r = send("/patching/config/cleanUp", R"({"downloadFolderPath":")" + name + "\"}");
    // For this route the response carries an empty X-Request-Id, even though the request sent
    // tx-5.
    EXPECT_EQ(r.out, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/json\r\nX-Request-Id: \r\n\r\nCLEANUP")
        << name;
  }
  EXPECT_FALSE(fs::exists(dir / "Downloads"));
  EXPECT_FALSE(fs::is_symlink(dir / "Linked"));
  EXPECT_EQ(ReadFileText(outside / "keep.txt"), "keep");
}

TEST_F(Tasks, CleanUpRefusesAnythingButLetters) {
  fs::create_directories(dir / "keep");
  // Every name holding anything but letters is refused, including non-ASCII letters. "keep\\n" is
  // the JSON escape for a newline.
  for (std::string name : {"../keep", "/tmp", "a/b", "keep.d", "keep1", "ke ep", "k_eep", "k-eep", "Ünl", "keep\\n", ".."}) {
    auto p = ParseResponse(send("/patching/config/cleanUp", R"({"downloadFolderPath":")" + name + "\"}").out);
    EXPECT_EQ(p.statusLine, "HTTP/1.1 500 Internal Server Error") << name;
    EXPECT_EQ(p.Header("Kestrivan-Plugin-Error-Code"), "invalid folder path") << name;
  }
  // A missing name gets its own error code, and the keep folder survives every refused request.
  auto p = ParseResponse(send("/patching/config/cleanUp", "{}").out);
  EXPECT_EQ(p.Header("Kestrivan-Plugin-Error-Code"), "folder path is blank");
  EXPECT_TRUE(fs::exists(dir / "keep"));
}

}  // namespace
}  // namespace blackbox
