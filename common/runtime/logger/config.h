#pragma once

#include <cstdint>
#include <string>

#include "common/runtime/logger/destination.h"
#include "common/runtime/logger/level.h"

namespace logger {

// A logger's configuration. Unset fields read through the accessors, which
// store the effective value on first use (except logLevel and calldepth).
struct Config {
  std::string Name;
  std::string FileName;
  std::int32_t MaxSize = 0;     // megabytes of 1048576 bytes
  std::int32_t MaxAge = 0;      // days
  std::int32_t MaxBackups = 0;
  std::string ServiceName;
  std::string Filler;
  logger::LogLevel LogLevel;
  logger::Destination Destination;
  std::int32_t CallDepth = 0;

  const std::string& name();         // the process name when unset
  const std::string& fileName();     // <process>[-<name without blanks>].log in the invocation path
  std::int32_t maxSize();            // 20
  std::int32_t maxAge();             // 30
  std::int32_t maxBackups();         // 5
  const std::string& serviceName();  // the process name
  const std::string& filler();       // "-"
  logger::LogLevel logLevel() const;       // INFO while unset; not stored
  logger::Destination destination();       // FILE when order is not 1 to 4
  std::int32_t calldepth() const;          // 4 while not positive; not stored
};

}  // namespace logger
