// The run half of the install task: syntax check, downloaded-file check,
// timed run, clean-up and the result message.

#include <chrono>

#include "common/runtime/json/stream_writer.h"
#include "common/runtime/json/writer.h"
#include "common/runtime/logger/registry.h"
#include "common/runtime/util/command.h"
#include "common/runtime/util/duration.h"
#include "common/runtime/util/fs.h"
#include "common/runtime/util/path.h"
#include "common/runtime/util/text.h"
#include "src/handler/envelope.h"
#include "src/handler/install.h"

namespace handler {

namespace {

constexpr const char* kNotFoundInPath = "executable file not found in $PATH";

RunOutput fixedFailure(std::string stderrText) { return RunOutput{"", std::move(stderrText), std::nullopt}; }

}  // namespace

protocol::HandleResult Command::startInstallProcess(const patching::InstallInputMessage& message,
                                                    const model::Executor& executor, std::chrono::nanoseconds limit) {
  if (CheckScriptExpiration(message)) {
    logger->Info(transactionID, "Installation aborted: script expired for execution ID %s", message.ExecutionID);
    return makeResponse(formResponse(message, fixedFailure("installation script is expired")));
  }
  logger->Debug(transactionID, "Executing installation script for execution ID: %s, timeout: %s",
                message.ExecutionID, limit);
  RunOutput output = runCommand(message, executor, limit);
  if (output.error)
    logger->Error(transactionID, "ErrApplicationInstall", "failed to run command, error: %s , stderr %s",
                  output.error->message(), output.stderrText);
  cleanup(message, executor);
  patching::ResponseMessage result = formResponse(message, std::move(output));
  if (result.Status == "Success")
    logger->Info(transactionID, "Installation completed successfully for execution ID %s", message.ExecutionID);
  return makeResponse(std::move(result));
}

RunOutput Command::runCommand(const patching::InstallInputMessage& message, const model::Executor& executor,
                              std::chrono::nanoseconds limit) {
  if (executor.ValidationScriptArguments) {
    util::CommandOptions check;
    check.program = message.Script.Executor;
    check.args = *executor.ValidationScriptArguments;
    check.captureStdout = false;
    check.maxCaptureBytes = maxCaptureBytes();
    util::CommandResult checked = util::RunCommand(check);
    if (checked.error || !checked.standardError.empty())
      return validateResponse(RunOutput{"", std::move(checked.standardError), std::move(checked.error)});
  }
  if (!message.FilePath.empty()) {
    if (util::NotExistError(message.FilePath))
      return fixedFailure("Exit code: 2");
  }
  return handler::runCommand(message, executor, limit, RunOutput{}, transactionID, maxCaptureBytes());
}

RunOutput validateResponse(RunOutput check) {
  if (check.error && check.error->message().find(kNotFoundInPath) != std::string::npos)
    return RunOutput{std::move(check.stdoutText), "Exit code: 3", std::nullopt};
  if (check.stderrText.empty()) return check;
  return RunOutput{std::move(check.stdoutText), "Exit code: 1", std::nullopt};
}

RunOutput runCommand(const patching::InstallInputMessage& message, const model::Executor& executor,
                     std::chrono::nanoseconds limit, RunOutput collected, const std::string& transactionID,
                     std::size_t maxCaptureBytes) {
  auto deadline = util::DeadlineAfter(limit);
  util::CommandOptions run;
  run.program = message.Script.Executor;
  run.args = executor.ScriptArguments;
  run.deadline = deadline;
  run.maxCaptureBytes = maxCaptureBytes;
  util::CommandResult result = util::RunCommand(run);
  collected.stdoutText = std::move(result.standardOutput);
  if (result.deadlineExceeded || std::chrono::steady_clock::now() >= deadline) {
    logger::Get().Error(transactionID, "Command timed out", "command: %s, timeout: %s", message.Script.Executor,
                        limit);
    collected.stderrText = "Exit code: 1460";
    collected.error.reset();
    return collected;
  }
  collected.stderrText = std::move(result.standardError);
  collected.error = std::move(result.error);
  return collected;
}

void Command::cleanup(const patching::InstallInputMessage& message, const model::Executor& executor) {
  logger->Debug(transactionID, "Starting cleanup for execution ID: %s", message.ExecutionID);
  if (auto st = util::Remove(executor.ScriptFileName); !st)
    logger->Error(transactionID, st.error().message(), "failed to remove file: %s for execution id %s",
                  executor.ScriptFileName, message.ExecutionID);
  std::string folder = util::Dir(executor.ScriptFileName);
  if (auto st = util::Remove(folder); !st)
    logger->Error(transactionID, st.error().message(), "failed to remove folder: %s for execution id %s", folder,
                  message.ExecutionID);
  if (!message.FilePath.empty()) {
    if (auto st = util::Remove(message.FilePath); !st)
      logger->Error(transactionID, st.error().message(), "failed to remove file path: %s for execution id %s",
                    message.FilePath, message.ExecutionID);
  }
}

patching::ResponseMessage Command::formResponse(const patching::InstallInputMessage& message, RunOutput output) {
  std::string status = "Success";
  std::string failures;
  if (output.error) {
    failures = output.error->message();
    status = "Failed";
  }
  if (!output.stderrText.empty()) {
    util::TrimSpaceInPlace(output.stderrText);
    if (output.error) failures.append(". ");
    failures.append(output.stderrText);
    status = "Failed";
  }
  logger->Debug(transactionID, "Form response message for execution id %s", message.ExecutionID);
  util::TrimSpaceInPlace(output.stdoutText);
  return patching::ResponseMessage{message.ExecutionID, std::move(status), std::move(output.stdoutText),
                                   std::move(failures),  message.Metadata,  util::NowUTC()};
}

protocol::HandleResult Command::makeResponse(patching::ResponseMessage result) {
  std::shared_ptr<protocol::Response> response;
  if (logger->LogLevel().order >= logger::DEBUG.order) {
    // The debug line shows the whole body, so it is made whole.
    std::string body = json::Encode(result);
    result = patching::ResponseMessage{};
    logger->Debug(transactionID, "send response for /command: %s", body);
    response = createResponseBody(std::move(body), cfg->AgentPath.Data, "true", 200, transactionID);
  } else {
    // The output can be as large as the capture cap: it is escaped straight
    // into the response as it is written, never held twice.
    response = createResponseBody("", cfg->AgentPath.Data, "true", 200, transactionID);
    response->Body.reset();
    auto message = std::make_shared<patching::ResponseMessage>(std::move(result));
    response->StreamedBody = [message](util::Writer& out) { return json::EncodeTo(out, std::move(*message)); };
  }
  return {response, std::nullopt};
}

}  // namespace handler
