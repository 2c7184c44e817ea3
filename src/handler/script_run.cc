#include "src/handler/script_run.h"

#include <utility>

#include "common/runtime/util/command.h"
#include "common/runtime/util/deadline.h"
#include "common/runtime/util/duration.h"
#include "common/runtime/util/fs.h"
#include "common/runtime/util/termination.h"

namespace handler {

namespace {

constexpr const char* kNotFoundInPath = "executable file not found in $PATH";

RunOutput fixedFailure(std::string stderrText) { return RunOutput{"", std::move(stderrText), std::nullopt}; }

// What the agent sees of a run stopped by a termination signal: the output
// so far, and a last line naming the signal.
RunOutput terminated(util::CommandResult result) {
  std::string err = std::move(result.standardError);
  if (!err.empty() && err.back() != '\n') err.push_back('\n');
  err += "terminated by signal " + util::SignalName(result.terminatedBy);
  return RunOutput{std::move(result.standardOutput), std::move(err), std::nullopt, result.terminatedBy};
}

// The syntax check, when the interpreter has one; nothing when it passed.
std::optional<RunOutput> checkSyntax(const patching::InstallInputMessage& message, const model::Executor& executor,
                                     std::size_t maxCaptureBytes) {
  if (!executor.ValidationScriptArguments) return std::nullopt;
  util::CommandOptions check;
  check.program = message.Script.Executor;
  check.args = *executor.ValidationScriptArguments;
  check.captureStdout = false;
  check.maxCaptureBytes = maxCaptureBytes;
  util::CommandResult checked = util::RunCommand(check);
  if (checked.terminatedBy != 0) return terminated(std::move(checked));
  if (!checked.error && checked.standardError.empty()) return std::nullopt;
  return validateResponse(RunOutput{"", std::move(checked.standardError), std::move(checked.error)});
}

}  // namespace

RunOutput validateResponse(RunOutput check) {
  if (check.error && check.error->message().find(kNotFoundInPath) != std::string::npos)
    return RunOutput{std::move(check.stdoutText), "Exit code: 3", std::nullopt};
  if (check.stderrText.empty()) return check;
  return RunOutput{std::move(check.stdoutText), "Exit code: 1", std::nullopt};
}

RunOutput runCommand(const patching::InstallInputMessage& message, const model::Executor& executor,
                     std::chrono::nanoseconds limit, std::size_t maxCaptureBytes, logger::Log& logger,
                     std::string_view transactionID) {
  if (auto failed = checkSyntax(message, executor, maxCaptureBytes)) return std::move(*failed);
  if (!message.FilePath.empty() && util::IsNotExist(message.FilePath)) return fixedFailure("Exit code: 2");

  auto deadline = util::DeadlineAfter(limit);
  util::CommandOptions run;
  run.program = message.Script.Executor;
  run.args = executor.ScriptArguments;
  run.deadline = deadline;
  run.maxCaptureBytes = maxCaptureBytes;
  util::CommandResult result = util::RunCommand(run);
  if (result.terminatedBy != 0) return terminated(std::move(result));
  if (result.deadlineExceeded || std::chrono::steady_clock::now() >= deadline) {
    logger.Error(transactionID, "Command timed out", "command: %s, timeout: %s", message.Script.Executor, limit);
    return RunOutput{std::move(result.standardOutput), "Exit code: 1460", std::nullopt};
  }
  return RunOutput{std::move(result.standardOutput), std::move(result.standardError), std::move(result.error)};
}

}  // namespace handler
