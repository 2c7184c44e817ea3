#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "common/exception/error.h"
#include "common/runtime/json/fields.h"
#include "common/runtime/logger/level.h"
#include "common/runtime/util/duration.h"

namespace config {

// The route paths the plugin serves. The comments give the paths of the
// example configuration; the plugin itself has no defaults for them.
struct PluginPath {
  std::string CleanUp;        // "/patching/config/cleanUp"
  std::string Install;        // "/patching/install"
  std::string BuiltInUpdate;  // "/patching/builtInUpdate"
  std::string Postpone;       // "/patching/patching/postpone"
  std::string Assessment;     // "/patching/assessment"

  static constexpr auto kJsonFields = std::tuple{
      json::Field("cleanUp", &PluginPath::CleanUp), json::Field("install", &PluginPath::Install),
      json::Field("builtinUpdate", &PluginPath::BuiltInUpdate),
      json::Field("postpone", &PluginPath::Postpone), json::Field("assessment", &PluginPath::Assessment)};
};

// The broker paths written on task results.
struct AgentPath {
  std::string Data;        // "/patching_execution_result"
  std::string Postpone;    // "/patching_postpone_result"
  std::string Assessment;  // "/patching_assessment_result"

  static constexpr auto kJsonFields =
      std::tuple{json::Field("data", &AgentPath::Data), json::Field("postpone", &AgentPath::Postpone),
                 json::Field("assessment", &AgentPath::Assessment)};
};

struct ApplicationExportCommand {
  std::int32_t Threshold = 0;
  std::int32_t Timeout = 0;
  static constexpr auto kJsonFields = std::tuple{json::Field("threshold", &ApplicationExportCommand::Threshold),
                                                 json::Field("timeout", &ApplicationExportCommand::Timeout)};
};

struct ApplicationManagerUpgradeCommand {
  std::int32_t Timeout = 0;
  static constexpr auto kJsonFields = std::tuple{json::Field("timeout", &ApplicationManagerUpgradeCommand::Timeout)};
};

using TimeLimit = exception::Result<std::chrono::nanoseconds>;

// The configuration file's record. A missing key leaves its field empty (or
// zero); the tasks then fall back to their own defaults where they have one.
struct PatchingPluginConfig {
  config::PluginPath PluginPath;
  config::AgentPath AgentPath;
  std::optional<logger::LogLevel> LogLevel;  // absent when missing or null
  std::string ScriptTimeout;                 // duration text, see ScriptTimeLimit
  std::string RequestTimeout;                // duration text, see RequestTimeLimit
  std::int64_t MaxLogFileSizeInMB = 0;
  std::int32_t OldLogFileToKeep = 0;
  std::string ApplicationInfoFileName;
  std::string PatchingPluginPath;
  config::ApplicationExportCommand ApplicationExportCommand;
  config::ApplicationManagerUpgradeCommand ApplicationManagerUpgradeCommand;
  // Largest output kept of each stream of an install script, in MiB; absent
  // or not positive means 64.
  std::int64_t MaxScriptOutputInMB = 0;

  // The two duration texts as util::ParseDuration reads them, parsed once:
  // by ParseTimeLimits, and for a fresh record here (an empty text, which
  // fails). Where a limit is used, a failure is logged and a default taken.
  TimeLimit ScriptTimeLimit = util::ParseDuration(ScriptTimeout);
  TimeLimit RequestTimeLimit = util::ParseDuration(RequestTimeout);

  static constexpr auto kJsonFields = std::tuple{
      json::Field("pluginPath", &PatchingPluginConfig::PluginPath),
      json::Field("agentPath", &PatchingPluginConfig::AgentPath),
      json::Field("logLevel", &PatchingPluginConfig::LogLevel),
      json::Field("scriptTimeout", &PatchingPluginConfig::ScriptTimeout),
      json::Field("requestTimeout", &PatchingPluginConfig::RequestTimeout),
      json::Field("maxLogFileSizeInMB", &PatchingPluginConfig::MaxLogFileSizeInMB),
      json::Field("oldLogFileToKeep", &PatchingPluginConfig::OldLogFileToKeep),
      json::Field("applicationInfoFileName", &PatchingPluginConfig::ApplicationInfoFileName),
      json::Field("patchingPluginPath", &PatchingPluginConfig::PatchingPluginPath),
      json::Field("applicationExportCommand", &PatchingPluginConfig::ApplicationExportCommand),
      json::Field("applicationManagerUpgradeCommand", &PatchingPluginConfig::ApplicationManagerUpgradeCommand),
      json::Field("maxScriptOutputInMB", &PatchingPluginConfig::MaxScriptOutputInMB)};
};

using ConfigRef = std::shared_ptr<const PatchingPluginConfig>;

// Parses ScriptTimeout and RequestTimeout into their time limits.
void ParseTimeLimits(PatchingPluginConfig& record);

// The shared configuration: read with ReadConfigFromJSON on the first call and
// kept (also a failure) for every later call.
exception::Result<ConfigRef> Load(const std::string& path);

// Reads the file at the lexically cleaned `path` and decodes its first JSON
// value (whatever follows it is not examined). Logs and returns the error.
exception::Result<ConfigRef> ReadConfigFromJSON(const std::string& path);

}  // namespace config
