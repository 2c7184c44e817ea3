/*
 * Reads the plugin's JSON configuration once and shares it. Load keeps the first outcome of
 * ReadConfigFromJSON in a function-local static slot, so every later call gets that same record or
 * that same error. ReadConfigFromJSON reads the cleaned path, up to kMaxConfigBytes, and decodes
 * it. It then fills the two time limits from the decoded duration texts.
 */
#include "src/config/config.h"

#include "common/runtime/json/reader.h"
#include "common/runtime/logger/registry.h"
#include "common/runtime/util/fs.h"
#include "common/runtime/util/path.h"

namespace config {

namespace {

// Far above any real configuration; keeps a wrong path from filling memory.
constexpr std::size_t kMaxConfigBytes = std::size_t{1} << 20;

std::optional<exception::Result<ConfigRef>>& sharedSlot() {
  static std::optional<exception::Result<ConfigRef>> slot;
  return slot;
}

}  // namespace

exception::Result<ConfigRef> Load(const std::string& path) {
  auto& slot = sharedSlot();
  // A later call's path is never read: once the slot is set, a call with a different path still
  // returns the first result.
  if (!slot) slot = ReadConfigFromJSON(path);
  return *slot;
}

void ParseTimeLimits(PatchingPluginConfig& record) {
  record.ScriptTimeLimit = util::ParseDuration(record.ScriptTimeout);
  record.RequestTimeLimit = util::ParseDuration(record.RequestTimeout);
}

exception::Result<ConfigRef> ReadConfigFromJSON(const std::string& path) {
  auto& log = logger::Get();
  log.Debug("", "Looking for JSON config file (%s)", path);
  auto fail = [&](const exception::Error& error) {
    log.Error("", error.message(), "Reading configuration from JSON (%s) failed: %s\n", path, error.message());
    return exception::Fail(error);
  };
  auto content = util::ReadRegularFile(util::Clean(path), kMaxConfigBytes);
  if (!content) return fail(content.error());
  auto record = std::make_shared<PatchingPluginConfig>();
  if (auto st = json::Decode(*content, *record, json::Trailing::Ignore); !st) return fail(st.error());
  // This must come after Decode. The record was built with limits parsed from empty texts, and
  // decoding does not touch those limits.
  ParseTimeLimits(*record);
  log.Debug("", "Configuration has been read from JSON (%s) successfully\n", path);
  return ConfigRef(std::move(record));
}

}  // namespace config
