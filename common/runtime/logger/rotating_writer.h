#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/runtime/util/io.h"

namespace logger {

struct RotatingOptions {
  std::string fileName;          // the active file
  std::int64_t maxSizeMB = 20;   // rotate by this size (megabytes of 1048576 bytes)
  int maxBackups = 0;            // rotated files kept (a backup and its .gz count once); 0: no limit
  int maxAgeDays = 0;            // rotated files older than this are removed; 0: no limit
  bool compress = true;          // gzip rotated files
};

// Appends lines to one log file and rotates it by size, with gzip compression
// and pruning of old files on a background thread. Safe for several threads
// and for several processes sharing the file. Every failure is returned as an
// error value and the writer goes on (the logger ignores it).
class RotatingFileWriter final : public util::WriteCloser {
 public:
  explicit RotatingFileWriter(RotatingOptions options);
  ~RotatingFileWriter() override;

  exception::Status Write(std::string_view line) override;
  exception::Status Close() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace logger
