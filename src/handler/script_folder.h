#pragma once

// Where an install script is written: a fresh private folder per run under
// "temp/patches" in the working directory.

#include <string_view>

#include "common/exception/error.h"
#include "common/runtime/logger/log.h"
#include "messages/patching/install.h"
#include "src/model/executor.h"

namespace handler {

// Looks the message's interpreter up (ASCII case ignored), creates
// "temp/patches" (mode 0700) when missing and a new "scripts<digits>" folder
// (0700) in it, and returns the interpreter's row with its paths filled in.
// Errors: "interpreter not implemented", "failed to create folder",
// "failed to create script".
exception::Result<model::Executor> createScriptArguments(const patching::InstallInputMessage& message);

// Writes the script body to the prepared file (mode 0644). Should the file be
// gone right after the write, logs that and writes once more into a newly
// prepared folder, whose paths are then returned. Errors: the write's own
// ("open PATH: reason"), or those of createScriptArguments.
exception::Result<model::Executor> writeFile(const patching::InstallInputMessage& message,
                                             const model::Executor& executor, logger::Log& logger,
                                             std::string_view transactionID);

}  // namespace handler
