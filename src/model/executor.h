#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model {

// How one interpreter is run. Templates hold "<filedir>", which preparation
// replaces by the prepared folder's path and "/".
struct Executor {
  std::string ScriptFileName;
  std::vector<std::string> ScriptArguments;  // the timed run, without the program
  std::string ScriptVersBody;                // a version query; carried along, never run
  std::optional<std::vector<std::string>> ValidationScriptArguments;  // the syntax check; absent: no check
};

inline constexpr const char* kFileDirPlaceholder = "<filedir>";

// The interpreters the install task knows, by lower-case name.
const std::map<std::string, Executor, std::less<>>& executorTable();

// A copy of `row` with every "<filedir>" replaced by `prefix`.
Executor PrepareExecutor(const Executor& row, const std::string& prefix);

}  // namespace model
