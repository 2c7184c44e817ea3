/*
 * Supplies Config's effective values. Most accessors replace an unset or non-positive field with
 * its default and store the result, so later reads and direct field reads both see it. logLevel
 * and calldepth compute their fallback without writing it.
 */
#include "common/runtime/logger/config.h"

#include <algorithm>

#include "common/runtime/util/process_facts.h"

namespace logger {

namespace {

constexpr std::int32_t kDefaultMaxSize = 20;
constexpr std::int32_t kDefaultMaxAge = 30;
constexpr std::int32_t kDefaultMaxBackups = 5;
constexpr std::int32_t kDefaultCallDepth = 4;

// Zero and negative values both count as unset.
std::int32_t storeDefault(std::int32_t& field, std::int32_t fallback) {
  if (field <= 0) field = fallback;
  return field;
}

// An empty directory or "." gives the bare file name, with no "./" in front; a trailing slash is
// not doubled.
std::string joinPath(const std::string& dir, const std::string& file) {
  if (dir.empty() || dir == ".") return file;
  if (dir.back() == '/') return dir + file;
  return dir + "/" + file;
}

}  // namespace

const std::string& Config::name() {
  if (Name.empty()) Name = util::ProcessName();
  return Name;
}

// For a process "agent" with Name "My Service" this gives "agent-MyService.log" in the invocation
// path. Only blanks are removed, and a Name equal to the process name adds no suffix.
const std::string& Config::fileName() {
  if (FileName.empty()) {
    std::string file = util::ProcessName();
    if (name() != util::ProcessName()) {
      std::string compact = name();
      std::erase(compact, ' ');
      file += "-" + compact;
    }
    FileName = joinPath(util::InvocationPath(), file + ".log");
  }
  return FileName;
}

std::int32_t Config::maxSize() { return storeDefault(MaxSize, kDefaultMaxSize); }
std::int32_t Config::maxAge() { return storeDefault(MaxAge, kDefaultMaxAge); }
std::int32_t Config::maxBackups() { return storeDefault(MaxBackups, kDefaultMaxBackups); }

const std::string& Config::serviceName() {
  if (ServiceName.empty()) ServiceName = util::ProcessName();
  return ServiceName;
}

const std::string& Config::filler() {
  if (Filler.empty()) Filler.push_back('-');
  return Filler;
}

logger::LogLevel Config::logLevel() const { return LogLevel.IsSet() ? LogLevel : INFO; }

logger::Destination Config::destination() {
  // Only the order is checked, against FILE and DISCARD as bounds; the text is kept as it is.
  if (Destination.order < FILE.order || Destination.order > DISCARD.order) Destination = FILE;
  return Destination;
}

std::int32_t Config::calldepth() const { return CallDepth > 0 ? CallDepth : kDefaultCallDepth; }

}  // namespace logger
