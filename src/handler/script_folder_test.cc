#include "src/handler/script_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "src/handler/task_test_support.h"

namespace handler {
namespace {

using testing::CapturedLog;
using testing::InWorkDir;
using testing::ReadText;
using testing::WriteText;

patching::InstallInputMessage Message(std::string executor, std::string body = "echo hi\n") {
  patching::InstallInputMessage message;
  message.ExecutionID = "exec-1";
  message.Script.Executor = std::move(executor);
  message.Script.Body = std::move(body);
  return message;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class ScriptFolderTest : public InWorkDir {};

TEST_F(ScriptFolderTest, EachRunGetsItsOwnPrivateFolderUnderTempPatches) {
  std::set<std::string> folders;
  for (const char* executor : {"bash", "BASH", "Bash"}) {
    auto prepared = createScriptArguments(Message(executor));
    ASSERT_TRUE(prepared) << executor << ": " << prepared.error().message();
    const std::string& file = prepared->ScriptFileName;
    ASSERT_TRUE(file.starts_with("temp/patches/scripts")) << file;
    ASSERT_TRUE(file.ends_with("/script.sh")) << file;
    std::string folder = file.substr(0, file.rfind('/'));
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(prepared->ScriptArguments, std::vector<std::string>{file});
    ASSERT_TRUE(prepared->ValidationScriptArguments);
    EXPECT_EQ(*prepared->ValidationScriptArguments, (std::vector<std::string>{"-n", file}));
    folders.insert(folder);
  }
  EXPECT_EQ(folders.size(), 3u);
  EXPECT_EQ(ModeOf("temp/patches"), 0700u);
}

TEST_F(ScriptFolderTest, Refusals) {
  EXPECT_EQ(createScriptArguments(Message("zsh")).error().message(), "interpreter not implemented");
  EXPECT_EQ(createScriptArguments(Message("")).error().message(), "interpreter not implemented");

  // A file where the patches folder belongs.
  ASSERT_EQ(::mkdir("temp", 0755), 0);
  WriteText("temp/patches", "not a folder");
  EXPECT_EQ(createScriptArguments(Message("bash")).error().message(), "failed to create script");

  // Missing, but cannot be made: "temp" is a link to nowhere.
  ASSERT_EQ(::unlink("temp/patches"), 0);
  ASSERT_EQ(::rmdir("temp"), 0);
  ASSERT_EQ(::symlink("nowhere", "temp"), 0);
  EXPECT_EQ(createScriptArguments(Message("bash")).error().message(), "failed to create folder");
}

TEST_F(ScriptFolderTest, WriteFilePutsTheBodyInPlaceAndLogsNothing) {
  CapturedLog log;
  auto message = Message("bash", "#!/bin/bash\necho \"\xC3\xA9\"\n");
  auto prepared = createScriptArguments(message);
  ASSERT_TRUE(prepared);
  auto written = writeFile(message, *prepared, log.log(), "tx-1");
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(written->ScriptFileName, prepared->ScriptFileName);
  EXPECT_EQ(ReadText(written->ScriptFileName), message.Script.Body);
  EXPECT_EQ(ModeOf(written->ScriptFileName), 0644u);
  EXPECT_TRUE(log.At("ERROR").empty());
}

TEST_F(ScriptFolderTest, WriteFileReportsAFolderThatVanished) {
  CapturedLog log;
  auto message = Message("bash");
  auto prepared = createScriptArguments(message);
  ASSERT_TRUE(prepared);
  std::string folder = prepared->ScriptFileName.substr(0, prepared->ScriptFileName.rfind('/'));
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  auto written = writeFile(message, *prepared, log.log(), "tx-2");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "open " + prepared->ScriptFileName + ": no such file or directory");
}

}  // namespace
}  // namespace handler
