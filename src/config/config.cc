#include "src/config/config.h"

#include "common/runtime/json/reader.h"
#include "common/runtime/logger/registry.h"
#include "common/runtime/util/fs.h"
#include "common/runtime/util/path.h"

namespace config {

namespace {

// Far above any real configuration; keeps a wrong path from filling memory.
constexpr std::size_t kMaxConfigBytes = std::size_t{1} << 20;

struct Slot {
  bool loaded = false;
  Loaded value;
};

Slot& sharedSlot() {
  static Slot slot;
  return slot;
}

}  // namespace

Loaded Load(const std::string& path) {
  Slot& slot = sharedSlot();
  if (!slot.loaded) {
    auto read = ReadConfigFromJSON(path);
    slot.loaded = true;
    if (read) slot.value.config = *read;
    else slot.value.error = read.error();
  }
  return slot.value;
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
  log.Debug("", "Configuration has been read from JSON (%s) successfully\n", path);
  return ConfigRef(std::move(record));
}

}  // namespace config
