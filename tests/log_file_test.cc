// The log file over many short runs of the real binary, as a device sees it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "tests/support/plugin_run.h"

namespace blackbox {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// The backup stamp of a rotation at `at`: 2024-05-06T07-08-09.010.
std::string backupStamp(std::chrono::system_clock::time_point at) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S.000", &utc);
  return text;
}

// Every run rotates or compresses only after its response is written, and a
// run ends before the next starts: without waiting for its compression, the
// end of the process would cut it off.
TEST(LogFile, ManyShortRunsLeaveOnlyCompressedBackups) {
  TempDir dir;
  // What a run killed in the middle of a compression leaves behind.
  const std::string interrupted = "plugin-" + backupStamp(std::chrono::system_clock::now() - std::chrono::hours(1)) + ".log";
  WriteFileText(dir / interrupted, "a backup whose compression was cut off\n");
  WriteFileText(dir / (interrupted + ".gz.tmp"), "half a gzip");

  // At DEBUG the task input is logged whole: a few runs fill the 1 MB file.
  std::string cfg = WriteConfig(dir, R"("requestTimeout":"20s","logLevel":"DEBUG","maxLogFileSizeInMB":1,)"
                                     R"("oldLogFileToKeep":50)");
  RunOptions options;
  options.args = {cfg, dir / "plugin.log"};
  options.input = MakeRequest("POST", "/patching/patching/postpone",
                              {{"Kestrivan-Plugin-Task-Input", Base64(std::string(300000, '{'))}});
  options.workDir = dir.path();
  for (int run = 0; run < 12; ++run) {
    auto r = RunPlugin(options);
    ASSERT_THAT(r.out, StartsWith("HTTP/1.1 ")) << "run " << run;
  }

  int compressed = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    std::string name = entry.path().filename();
    if (name == "plugin.log" || name == "config.json") continue;
    EXPECT_TRUE(name.starts_with("plugin-") && name.ends_with(".log.gz")) << name;
    ++compressed;
  }
  EXPECT_GE(compressed, 4) << "three rotations and the interrupted backup";
  EXPECT_TRUE(fs::exists(dir / (interrupted + ".gz")));
}

}  // namespace
}  // namespace blackbox
