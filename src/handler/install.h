#pragma once

// The install task: prepares the delivered script in a fresh folder, checks
// its syntax, runs it under a time limit, removes it again and reports its
// output as Success or Failed.

#include <chrono>
#include <optional>
#include <string>

#include "common/plugin/protocol/protocol.h"
#include "common/runtime/logger/log.h"
#include "messages/patching/install.h"
#include "src/config/config.h"
#include "src/model/executor.h"

namespace handler {

// What a run produced: both streams and the run's error.
struct RunOutput {
  std::string stdoutText;
  std::string stderrText;
  std::optional<exception::Error> error;
};

class Command {
 public:
  Command(config::ConfigRef cfg, logger::Log& logger) : cfg(std::move(cfg)), logger(&logger) {}

  protocol::HandleResult Handle(protocol::Request& request);

  // Folder, script file and argument lists for the message's interpreter.
  exception::Result<model::Executor> writeFile(const patching::InstallInputMessage& message,
                                               const model::Executor& executor);
  // The script's time limit: the "Plugin-Execution-Timeout" header in whole
  // seconds, else "scriptTimeout", else ten minutes.
  std::chrono::nanoseconds generateTimeOut(const protocol::Request& request);
  protocol::HandleResult errorResponse(const exception::Error& error);

  // Runs the prepared script and builds the result response; the error is
  // set only when the result cannot be encoded.
  protocol::HandleResult startInstallProcess(const patching::InstallInputMessage& message,
                                             const model::Executor& executor, std::chrono::nanoseconds limit);
  RunOutput runCommand(const patching::InstallInputMessage& message, const model::Executor& executor,
                       std::chrono::nanoseconds limit);
  void cleanup(const patching::InstallInputMessage& message, const model::Executor& executor);
  patching::ResponseMessage formResponse(const patching::InstallInputMessage& message, RunOutput output);
  protocol::HandleResult makeResponse(patching::ResponseMessage result);

 private:
  std::size_t maxCaptureBytes() const;

  config::ConfigRef cfg;
  logger::Log* logger;
  std::string transactionID;
};

inline Command NewCommand(config::ConfigRef cfg, logger::Log& logger) { return Command(std::move(cfg), logger); }

// Looks the interpreter up (case-insensitively), creates "temp/patches" when
// missing and a new "scripts<digits>" folder in it, and fills in the paths.
exception::Result<model::Executor> createScriptArguments(const patching::InstallInputMessage& message);

// The "appID" member of the metadata when it is a JSON object, else "".
std::string getMetadataAppID(const std::string& metadata);

// True when the message has an expiry time and the clock is past it.
bool CheckScriptExpiration(const patching::InstallInputMessage& message);

// Replaces the outcome of a failed syntax check with the text the agent expects.
RunOutput validateResponse(RunOutput check);

// The timed run of the prepared script.
RunOutput runCommand(const patching::InstallInputMessage& message, const model::Executor& executor,
                     std::chrono::nanoseconds limit, RunOutput collected, const std::string& transactionID,
                     std::size_t maxCaptureBytes);

}  // namespace handler
