#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/runtime/util/io.h"

namespace logger {

struct RotatingOptions {
  std::string fileName;          // the active file
  std::int64_t maxSizeMB = 20;   // rotate by this size (megabytes of 1048576 bytes); 20 when not positive
  int maxBackups = 0;            // rotated files kept (a backup and its .gz count once); 0: no limit
  int maxAgeDays = 0;            // rotated files older than this are removed; 0: no limit
  bool compress = true;          // gzip rotated files
  // The time that names rotated files and ages them; the system clock when empty.
  std::function<std::chrono::system_clock::time_point()> clock{};
};

// Appends lines to one log file and rotates it by size, with gzip compression
// and pruning of old files on a background thread. Safe for several threads
// and for several processes sharing the file. Every failure is returned as an
// error value and the writer goes on (the logger ignores it).
//
// The file is opened at the first Write, not before. A Write longer than the
// limit is refused. Opening an existing file rotates it when the pending write
// would bring it to the limit or beyond; once open, a write rotates first when
// it would take the file beyond the limit. Rotated files are named
// stem-YYYY-MM-DDTHH-MM-SS.mmm.ext (UTC) beside the active file.
//
// Processes sharing the file coordinate through an advisory lock on it: each
// Write checks, under the lock, that the path still names its open file
// (reopening when another process has rotated it) and applies the size rule
// before it appends; a rotation holds the same lock. So a line never lands in
// a rotated file, the file never grows beyond the limit, and a file is
// rotated once even when several processes reach the limit together.
//
// A line is written whole or not at all: when the disk is full, what part of
// it reached the file is cut off again under the same lock.
//
// The clean-up thread starts only when there is work: a rotation, or, at the
// opening, backups to remove or compress or a leftover temporary file. It is
// detached: it never delays Close or destruction; a short-lived process lets
// a started pass finish with CleanUpWorker::WaitForAll, and a pass cut short
// anyway is redone after the next opening.
class RotatingFileWriter final : public util::WriteCloser {
 public:
  explicit RotatingFileWriter(RotatingOptions options);
  ~RotatingFileWriter() override;

  // One Write is one append, so lines of several writers never interleave.
  exception::Status Write(std::string_view line) override;
  // Closes the file; the next Write opens it again.
  exception::Status Close() override;

  // Blocks until no clean-up pass is pending or running, so that its effect on
  // the directory can be looked at. For tests.
  void WaitForCleanUp();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace logger
