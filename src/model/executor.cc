/*
 * Holds the fixed command templates for each interpreter and makes concrete copies of them for one
 * folder. executorTable builds a name-to-Executor map once, on its first call, and then hands out
 * references to that same map. PrepareExecutor copies one row and passes every string field and
 * every argument through replaceAll, so each "<filedir>" becomes the given prefix. The table
 * itself is const, so a row can be prepared again and again for different folders.
 */
#include "src/model/executor.h"

namespace model {

namespace {

// PowerShell has no "check only" switch: the script is read, joined and
// compiled into a script block without running it.
constexpr const char* kPowerShellSyntaxCheck =
    "$contents = get-content \"<filedir>script.ps1\"\n\t\t\t "
    "$contents = [string]::Join([Environment]::NewLine, $contents)\n\t\t\t "
    "[void]$ExecutionContext.InvokeCommand.NewScriptBlock($contents)";

// Takes `text` by value and edits that copy. Each replacement moves `pos` past the inserted
// prefix, so a prefix that itself contains "<filedir>" is not scanned again. For example,
// "<filedir>script.sh" with prefix "d/" becomes "d/script.sh" after one pass.
std::string replaceAll(std::string text, const std::string& prefix) {
  const std::string placeholder = kFileDirPlaceholder;
  std::size_t pos = 0;
  while ((pos = text.find(placeholder, pos)) != std::string::npos) {
    text.replace(pos, placeholder.size(), prefix);
    pos += prefix.size();
  }
  return text;
}

}  // namespace

const std::map<std::string, Executor, std::less<>>& executorTable() {
  // std::less<> lets callers look rows up by string_view or literal without first building a
  // std::string.
  static const std::map<std::string, Executor, std::less<>> table{
      {"powershell",
       Executor{"<filedir>script.ps1",
                {"-executionpolicy", "unrestricted", "-NonInteractive", "-file", "<filedir>script.ps1"},
                "[string]$PSVersionTable.PSVersion",
                std::vector<std::string>{"-executionpolicy", "unrestricted", "-NonInteractive",
                                         kPowerShellSyntaxCheck}}},
      {"bash", Executor{"<filedir>script.sh", {"<filedir>script.sh"}, "",
                        std::vector<std::string>{"-n", "<filedir>script.sh"}}},
  };
  return table;
}

Executor PrepareExecutor(const Executor& row, const std::string& prefix) {
  Executor prepared;
  prepared.ScriptFileName = replaceAll(row.ScriptFileName, prefix);
  for (const auto& arg : row.ScriptArguments) prepared.ScriptArguments.push_back(replaceAll(arg, prefix));
  prepared.ScriptVersBody = replaceAll(row.ScriptVersBody, prefix);
  if (row.ValidationScriptArguments) {
    // emplace turns an absent check into a present, empty list before it is filled, so a row
    // without a check stays without one.
    prepared.ValidationScriptArguments.emplace();
    for (const auto& arg : *row.ValidationScriptArguments)
      prepared.ValidationScriptArguments->push_back(replaceAll(arg, prefix));
  }
  return prepared;
}

}  // namespace model
