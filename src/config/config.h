#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "common/exception/error.h"
#include "common/runtime/json/fields.h"
#include "common/runtime/logger/level.h"

namespace config {

// The route paths the plugin serves.
struct PluginPath {
  std::string CleanUp;        // documented default "/patching/config/cleanUp"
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

// The configuration file's record. Defaults are documentation only: a missing
// key leaves its field empty.
struct PatchingPluginConfig {
  config::PluginPath PluginPath;
  config::AgentPath AgentPath;
  std::optional<logger::LogLevel> LogLevel;  // absent when missing or null
  std::string ScriptTimeout;                 // duration text
  std::string RequestTimeout;                // duration text
  std::int64_t MaxLogFileSizeInMB = 0;
  std::int32_t OldLogFileToKeep = 0;
  std::string ApplicationInfoFileName;
  std::string PatchingPluginPath;
  config::ApplicationExportCommand ApplicationExportCommand;
  config::ApplicationManagerUpgradeCommand ApplicationManagerUpgradeCommand;
  // Largest output kept of each stream of an install script, in MiB; absent
  // or not positive means 64.
  std::int64_t MaxScriptOutputInMB = 0;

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

struct Loaded {
  ConfigRef config;  // null when reading failed
  std::optional<exception::Error> error;
};

// The shared configuration: read with ReadConfigFromJSON on the first call and
// kept (also an empty result) for every later call.
Loaded Load(const std::string& path);

// Reads the file at the lexically cleaned `path` and decodes its first JSON
// value (whatever follows it is not examined). Logs and returns the error.
exception::Result<ConfigRef> ReadConfigFromJSON(const std::string& path);

}  // namespace config
