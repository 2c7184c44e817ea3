#pragma once

// Running a prepared install script: the syntax check, the check of the
// downloaded file, and the timed run.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/exception/error.h"
#include "common/runtime/logger/log.h"
#include "messages/patching/install.h"
#include "src/model/executor.h"

namespace handler {

// What a run produced: both streams and the run's error.
struct RunOutput {
  std::string stdoutText;
  std::string stderrText;
  std::optional<exception::Error> error;
};

// Replaces the outcome of a failed syntax check with the text the agent
// expects: "Exit code: 3" when the interpreter is not found, "Exit code: 1"
// for anything on standard error; a clean check is returned as it is.
RunOutput validateResponse(RunOutput check);

// The whole run of a prepared script. When the interpreter has a syntax
// check, runs it first and stops at a failed one (see validateResponse).
// When the message names a downloaded file that is missing, stops with
// "Exit code: 2". Then runs the script with `limit` as its time limit and each
// stream capped at `maxCaptureBytes`; a run that outlives the limit is killed
// and reported as "Exit code: 1460" (and logged) without an error.
RunOutput runCommand(const patching::InstallInputMessage& message, const model::Executor& executor,
                     std::chrono::nanoseconds limit, std::size_t maxCaptureBytes, logger::Log& logger,
                     std::string_view transactionID);

}  // namespace handler
