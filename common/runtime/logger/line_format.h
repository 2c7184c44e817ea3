#pragma once

// The layout of a log line:
//
//   2024/05/06 07:08:09.010203 node7 PATCHING-PLUGIN a1b2c3 handler.cc:57: INFO   Processing install
//
// time (UTC, microseconds truncated), host, service, transaction id, caller
// location, the six-character level word, each followed by one blank, then
// the message, ended by one line feed unless it already ends with one.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/runtime/logger/level.h"

namespace logger {

// Decimal digits of `value`, zero-padded on the left to at least `width`.
void AppendDigits(std::string& out, std::uint64_t value, int width);

// "yyyy/mm/dd hh:mm:ss.uuuuuu" for an instant given in seconds since
// 1970-01-01T00:00:00Z and nanoseconds of that second.
void AppendLineTime(std::string& out, std::int64_t unixSeconds, std::int32_t nanos);

// "file:line:", the file shortened to the text after its last "/" (a "/" in
// first place does not count); "????:0:" when `file` is empty or `line` is
// not positive.
void AppendCallerField(std::string& out, std::string_view file, int line);

struct LineHeader {
  std::int64_t unixSeconds = 0;
  std::int32_t nanos = 0;
  std::string_view host;
  std::string_view service;
  std::string_view transactionId;
  std::string_view callerFile;
  int callerLine = 0;
  LogLevel level;
};

// The header fields, each followed by one blank.
void AppendHeader(std::string& out, const LineHeader& header);

// Ends a line whose message starts at `messageStart`: adds a line feed when
// the message is empty or does not end with one.
void EndLine(std::string& line, std::size_t messageStart);

}  // namespace logger
