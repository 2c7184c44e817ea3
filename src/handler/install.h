#pragma once

// The install task: prepares the delivered script in a fresh folder, checks
// its syntax, runs it under a time limit, removes it again and reports its
// output as Success or Failed.

#include <chrono>
#include <cstddef>
#include <string>

#include "common/plugin/protocol/protocol.h"
#include "common/runtime/logger/log.h"
#include "messages/patching/install.h"
#include "src/config/config.h"
#include "src/handler/script_run.h"
#include "src/model/executor.h"

namespace handler {

class Command {
 public:
  Command(config::ConfigRef cfg, logger::Log& logger) : cfg(std::move(cfg)), logger(&logger) {}

  // Answers 200 with the result record (Success or Failed) once the script
  // has run or could not be run; an unreadable or invalid message, or a
  // script that cannot be prepared, is answered on "/errors" with the error.
  protocol::HandleResult Handle(protocol::Request& request);

 private:
  // The script's time limit: the "Plugin-Execution-Timeout" header in whole
  // seconds, else the configured script time limit.
  std::chrono::nanoseconds generateTimeOut(const protocol::Request& request);
  protocol::HandleResult errorResponse(const exception::Error& error);
  // Runs the prepared script and builds the result response; the error is
  // set only when the result cannot be encoded.
  protocol::HandleResult startInstallProcess(const patching::InstallInputMessage& message,
                                             const model::Executor& executor, std::chrono::nanoseconds limit);
  void cleanup(const patching::InstallInputMessage& message, const model::Executor& executor);
  patching::ResponseMessage formResponse(const patching::InstallInputMessage& message, RunOutput output);
  protocol::HandleResult makeResponse(patching::ResponseMessage result);
  std::size_t maxCaptureBytes() const;

  config::ConfigRef cfg;
  logger::Log* logger;
  std::string transactionID;
};

inline Command NewCommand(config::ConfigRef cfg, logger::Log& logger) { return Command(std::move(cfg), logger); }

}  // namespace handler
