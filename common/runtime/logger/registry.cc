#include "common/runtime/logger/registry.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "common/runtime/util/format.h"
#include "common/runtime/util/process_facts.h"

namespace logger {

namespace {

using Registry = std::map<std::string, std::unique_ptr<Log>, std::less<>>;

// Built on first use, so that it exists for registrations made by static
// initialisers of any translation unit.
Registry& registry() {
  static Registry loggers;
  return loggers;
}

// Everything logged through it is dropped; it exists before main runs.
const bool kDiscardLoggerRegistered = [] {
  Config config;
  config.Name = "Discard-Logger";
  config.Destination = DISCARD;
  Create(std::move(config));
  return true;
}();

}  // namespace

exception::Result<Log*> Create(Config config) {
  const std::string& name = config.name();
  Registry& loggers = registry();
  if (auto it = loggers.find(name); it != loggers.end()) {
    return exception::Fail(
        util::Sprintf("LoggerAlreadyInitialized for name :: %s and File :: %s", name, config.fileName()));
  }
  std::string hostName = util::Hostname(config.filler());
  std::string key = name;
  auto& slot = loggers[key];
  slot = std::make_unique<Log>(std::move(config), std::move(hostName));
  return slot.get();
}

exception::Result<Log*> Update(Config config) {
  Registry& loggers = registry();
  if (auto it = loggers.find(config.name()); it != loggers.end()) {
    it->second->Reconfigure(std::move(config));
    return it->second.get();
  }
  return Create(std::move(config));
}

Log& GetViaName(std::string_view name) {
  if (name.empty()) name = util::ProcessName();
  Registry& loggers = registry();
  if (auto it = loggers.find(name); it != loggers.end()) return *it->second;
  if (name == util::ProcessName()) return **Create(Config{});
  // Asking for a logger nobody registered is a programming error.
  std::string message = util::Sprintf("logger with Name: %s does not exist\n", name);
  std::fputs(message.c_str(), stderr);
  std::abort();
}

Log& Get() { return GetViaName(util::ProcessName()); }

}  // namespace logger
