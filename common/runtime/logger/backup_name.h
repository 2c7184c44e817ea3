#pragma once

// Names of rotated log files: service.log rotated at 07:08:09.010 UTC on
// 6 May 2024 becomes service-2024-05-06T07-08-09.010.log, compressed
// service-2024-05-06T07-08-09.010.log.gz.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace logger {

using Clock = std::chrono::system_clock;

// The parts of the active file's path that its backups are named from.
struct LogFileName {
  std::string dir;     // directory of the file: "." when the path has none
  std::string prefix;  // the path up to and including its last "/"; may be empty
  std::string stem;    // last path element up to its last "."
  std::string ext;     // from that "." on; empty when the element has none
};
LogFileName SplitLogFileName(std::string_view path);

// "2024-05-06T07-08-09.010": UTC, milliseconds truncated.
std::string BackupTimestamp(Clock::time_point t);

// The backup path of the active file for a rotation at `t`.
std::string BackupPath(const LogFileName& file, Clock::time_point t);

// Reads exactly the form BackupTimestamp writes; nullopt for anything else.
std::optional<Clock::time_point> ParseBackupTimestamp(std::string_view text);

}  // namespace logger
