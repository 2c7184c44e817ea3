/*
 * Checks the shape of the interpreter table and that preparation replaces the placeholder in every
 * field, including inside the multi-line PowerShell check.
 */
#include "src/model/executor.h"

#include <gtest/gtest.h>

namespace model {
namespace {

// The PowerShell check must reach the interpreter as one argument after the three option flags.
// Its byte count pins the three concatenated script pieces together, so any edit to that script
// text changes the expected 179.
TEST(ExecutorTable, PowerShellSyntaxCheckIsOneArgumentOf179Bytes) {
  const auto& row = executorTable().at("powershell");
  ASSERT_TRUE(row.ValidationScriptArguments);
  ASSERT_EQ(row.ValidationScriptArguments->size(), 4u);
  EXPECT_EQ(row.ValidationScriptArguments->back().size(), 179u);
  EXPECT_EQ(row.ScriptArguments.size(), 5u);
}

TEST(ExecutorTable, PrepareReplacesEveryPlaceholder) {
  Executor bash = PrepareExecutor(executorTable().at("bash"), "temp/patches/scripts123/");
  EXPECT_EQ(bash.ScriptFileName, "temp/patches/scripts123/script.sh");
  EXPECT_EQ(bash.ScriptArguments, std::vector<std::string>{"temp/patches/scripts123/script.sh"});
  EXPECT_EQ(*bash.ValidationScriptArguments, (std::vector<std::string>{"-n", "temp/patches/scripts123/script.sh"}));

  // The prefix "d/" must also be found in the middle of the long check script, not only at the
  // start of an argument.
  Executor ps = PrepareExecutor(executorTable().at("powershell"), "d/");
  EXPECT_EQ(ps.ValidationScriptArguments->back().find("<filedir>"), std::string::npos);
  EXPECT_NE(ps.ValidationScriptArguments->back().find("get-content \"d/script.ps1\""), std::string::npos);
  EXPECT_EQ(ps.ScriptArguments.back(), "d/script.ps1");
}

}  // namespace
}  // namespace model
