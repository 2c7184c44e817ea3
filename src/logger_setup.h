#pragma once

#include <string>

#include "common/exception/error.h"
#include "src/config/config.h"

namespace plugin {

// The log file path, decided once at start-up before anything logs.
void SetLogFilePath(std::string path);
const std::string& LogFilePath();

// Registers the plugin's logger (named after the process) writing to the log
// file path: INFO, 50 MB, one rotated file.
exception::Status createLogger();
// Applies the configuration's level, size limit and rotated-file count.
exception::Status updateLogger(const config::PatchingPluginConfig& cfg);

}  // namespace plugin
