#pragma once

// The logging interface every task uses, obtained with logger::Get().
//
//   auto& log = logger::Get();
//   log.Info(transactionID, "Processing installation for execution ID: %s", id);
//   log.Error(transactionID, error.message(), "Installation failed for execution ID: %s", id);
//
// A call below the threshold costs one comparison: nothing is formatted and
// no caller location is looked up. An accepted call writes one line in one
// write (layout: see line_format.h). The caller location is the code that
// called the operation; the WithLevel forms move `extraDepth` callers further up.
//
// Logging calls take no lock and may run on several threads at once.
// SetWriter and Reconfigure replace what those calls read: use them during
// start-up, before other threads log.

#include <atomic>
#include <memory>
#include <mutex>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "common/runtime/logger/config.h"
#include "common/runtime/logger/level.h"
#include "common/runtime/util/format.h"
#include "common/runtime/util/io.h"

namespace logger {

// A format text together with the place it was written at.
struct FormatText {
  std::string_view text;
  std::source_location where;

  template <class S>
    requires std::is_convertible_v<const S&, std::string_view>
  FormatText(const S& s, std::source_location w = std::source_location::current())
      : text(s), where(w) {}
};

class Log {
 public:
  // Builds a logger from `config` (owned), with the resolved host field.
  Log(Config config, std::string hostName);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  template <class... A>
  void Trace(std::string_view tx, FormatText f, const A&... a) { log(TRACE, tx, nullptr, 0, f, a...); }
  template <class... A>
  void Debug(std::string_view tx, FormatText f, const A&... a) { log(DEBUG, tx, nullptr, 0, f, a...); }
  template <class... A>
  void Info(std::string_view tx, FormatText f, const A&... a) { log(INFO, tx, nullptr, 0, f, a...); }
  template <class... A>
  void Warn(std::string_view tx, FormatText f, const A&... a) { log(WARN, tx, nullptr, 0, f, a...); }
  template <class... A>
  void Error(std::string_view tx, std::string_view code, FormatText f, const A&... a) { log(ERROR, tx, &code, 0, f, a...); }
  template <class... A>
  void Fatal(std::string_view tx, std::string_view code, FormatText f, const A&... a) { log(FATAL, tx, &code, 0, f, a...); }

  template <class... A>
  void TraceWithLevel(std::string_view tx, int depth, FormatText f, const A&... a) { log(TRACE, tx, nullptr, depth, f, a...); }
  template <class... A>
  void DebugWithLevel(std::string_view tx, int depth, FormatText f, const A&... a) { log(DEBUG, tx, nullptr, depth, f, a...); }
  template <class... A>
  void InfoWithLevel(std::string_view tx, int depth, FormatText f, const A&... a) { log(INFO, tx, nullptr, depth, f, a...); }
  template <class... A>
  void WarnWithLevel(std::string_view tx, int depth, FormatText f, const A&... a) { log(WARN, tx, nullptr, depth, f, a...); }
  template <class... A>
  void ErrorWithLevel(std::string_view tx, int depth, std::string_view code, FormatText f, const A&... a) { log(ERROR, tx, &code, depth, f, a...); }
  template <class... A>
  void FatalWithLevel(std::string_view tx, int depth, std::string_view code, FormatText f, const A&... a) { log(FATAL, tx, &code, depth, f, a...); }

  // The current output, as it is (no lock).
  util::WriteCloser& GetWriter();
  // The effective threshold (INFO while unset).
  logger::LogLevel LogLevel();
  // Closes the current output and writes to `stream` from now on; the logger
  // never closes `stream`.
  void SetWriter(util::Writer& stream);

  // The configuration in force (read-only view).
  const Config& config() const { return config_; }

  // Registry support (registry.cc): replaces the configuration and chooses the
  // output again.
  void Reconfigure(Config config);

 private:
  // This header's path, as the stack walk sees it.
  static constexpr std::string_view kHeaderFile = __FILE__;

  template <class... A>
  void log(const logger::LogLevel& level, std::string_view tx, const std::string_view* code,
           int extraDepth, const FormatText& f, const A&... a) {
    if (threshold_.load(std::memory_order_relaxed) < level.order) return;
    auto packed = util::MakeFormatArgs(a...);
    emit(level, tx, code, extraDepth, f, packed);
  }

  void emit(const logger::LogLevel& level, std::string_view tx, const std::string_view* code,
            int extraDepth, const FormatText& f, std::span<const util::FormatArg> args);
  void setOutput();
  // Stores the effective values that logging calls read and caches the threshold.
  void settle();

  std::unique_ptr<util::WriteCloser> writer_;
  Config config_;
  std::string hostName_;
  std::mutex mutex_;
  std::atomic<int> threshold_;
};

}  // namespace logger
