// Placeholder until the logger lands: a logger that drops everything.
#include <map>

#include "common/runtime/logger/registry.h"
#include "common/runtime/util/process_facts.h"

namespace util {
// These process facts return fixed values, and Hostname returns whatever fallback it is given.
const std::string& ProcessName() { static std::string n = "patching-plugin"; return n; }
const std::string& InvocationPath() { static std::string p = "."; return p; }
std::string Hostname(const std::string& fallback) { return fallback; }
}  // namespace util

namespace logger {
// Both readers ignore the JSON, always succeed, and set INFO and FILE.
exception::Status LogLevel::ReadJson(const json::Value&) { *this = INFO; return {}; }
exception::Status Destination::ReadJson(const json::Value&) { *this = FILE; return {}; }
logger::LogLevel Config::logLevel() const { return LogLevel.IsSet() ? LogLevel : INFO; }
// A call depth that is zero or negative falls back to 4.
std::int32_t Config::calldepth() const { return CallDepth > 0 ? CallDepth : 4; }
// Fills Name from the process name on first use, which is why this accessor is not const.
const std::string& Config::name() { if (Name.empty()) Name = util::ProcessName(); return Name; }

// Every Log writes to a DiscardWriter, and emit, SetWriter and setOutput do nothing.
Log::Log(Config config, std::string hostName)
    : writer_(std::make_unique<util::DiscardWriter>()), config_(std::move(config)), hostName_(std::move(hostName)),
      threshold_(config_.logLevel().order) {}
Log::~Log() = default;
void Log::emit(const logger::LogLevel&, std::string_view, const std::string_view*, int, const FormatText&,
               std::span<const util::FormatArg>) {}
util::WriteCloser& Log::GetWriter() { return *writer_; }
logger::LogLevel Log::LogLevel() { return config_.logLevel(); }
void Log::SetWriter(util::Writer&) {}
void Log::Reconfigure(Config config) { config_ = std::move(config); threshold_ = config_.logLevel().order; }
void Log::setOutput() {}

namespace {
// std::less<> lets find take a string_view without building a std::string.
std::map<std::string, std::unique_ptr<Log>, std::less<>>& registry() {
  static std::map<std::string, std::unique_ptr<Log>, std::less<>> r;
  return r;
}
}  // namespace
Created Create(Config config) {
  std::string name = config.name();
  auto& r = registry();
  // A second Create under the same name returns the existing Log with a LoggerAlreadyInitialized
  // error and leaves its config unchanged.
  if (auto it = r.find(name); it != r.end()) return {*it->second, exception::Error("LoggerAlreadyInitialized")};
  auto& slot = r[name];
  slot = std::make_unique<Log>(std::move(config), "-");
  return {*slot, std::nullopt};
}
Created Update(Config config) {
  auto& r = registry();
  // Reconfiguring in place keeps references handed out by Get valid.
  if (auto it = r.find(config.name()); it != r.end()) { it->second->Reconfigure(std::move(config)); return {*it->second, std::nullopt}; }
  return Create(std::move(config));
}
Log& GetViaName(std::string_view name) {
  auto& r = registry();
  if (name.empty()) name = util::ProcessName();
  if (auto it = r.find(name); it != r.end()) return *it->second;
  // An unknown name creates a Log under the process name, because Config{} names itself after the
  // process. So GetViaName("other") returns the process's Log and registers nothing as "other".
  return Create(Config{}).log;
}
Log& Get() { return GetViaName(util::ProcessName()); }
}  // namespace logger
