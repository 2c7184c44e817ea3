#include "src/logger_setup.h"

#include <limits>

#include "common/runtime/logger/registry.h"

namespace plugin {

namespace {

std::string& logFilePath() {
  static std::string path;
  return path;
}

constexpr const char* kServiceName = "PATCHING-PLUGIN";

exception::Status asStatus(const exception::Result<logger::Log*>& created) {
  if (!created) return exception::Fail(created.error());
  return {};
}

// Sizes beyond 32 bits are taken as the largest size rather than wrapping
// into a small or negative one.
std::int32_t narrowSize(std::int64_t megabytes) {
  if (megabytes > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (megabytes < 0) return 0;
  return static_cast<std::int32_t>(megabytes);
}

}  // namespace

void SetLogFilePath(std::string path) { logFilePath() = std::move(path); }
const std::string& LogFilePath() { return logFilePath(); }

exception::Status createLogger() {
  logger::Config cfg;
  cfg.FileName = LogFilePath();
  cfg.MaxSize = 50;
  cfg.MaxBackups = 1;
  cfg.ServiceName = kServiceName;
  cfg.LogLevel = logger::INFO;
  cfg.Destination = logger::FILE;
  return asStatus(logger::Create(std::move(cfg)));
}

exception::Status updateLogger(const config::PatchingPluginConfig& plugin) {
  logger::Config cfg;
  cfg.FileName = LogFilePath();
  cfg.MaxSize = narrowSize(plugin.MaxLogFileSizeInMB);
  cfg.MaxBackups = plugin.OldLogFileToKeep;
  cfg.ServiceName = kServiceName;
  // An absent level stays unset, which the logger reads as INFO.
  if (plugin.LogLevel) cfg.LogLevel = *plugin.LogLevel;
  cfg.Destination = logger::FILE;
  return asStatus(logger::Update(std::move(cfg)));
}

}  // namespace plugin
