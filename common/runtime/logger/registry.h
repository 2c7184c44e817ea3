#pragma once

#include <string_view>

#include "common/exception/error.h"
#include "common/runtime/logger/config.h"
#include "common/runtime/logger/log.h"

namespace logger {

// The process-wide registry of named loggers. Filled during start-up only (no
// lock); loggers live until the process ends. "Discard-Logger" is registered
// before main runs.

// Registers a new logger under config.name() and returns it. A taken name
// leaves the registered logger unchanged and fails with
// "LoggerAlreadyInitialized for name :: NAME and File :: FILE".
exception::Result<Log*> Create(Config config);
// Reconfigures the registered logger of that name (choosing its output again),
// or creates it.
exception::Result<Log*> Update(Config config);
// The logger of that name; "" means the process name, whose logger is created
// with an all-unset configuration when missing. Any other unknown name is a
// programming error: the process aborts with "logger with Name: %s does not exist".
Log& GetViaName(std::string_view name);
// The plugin's logger: GetViaName(util::ProcessName()).
Log& Get();

}  // namespace logger
