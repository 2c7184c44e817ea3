#include "common/runtime/logger/log.h"

#include <chrono>
#include <optional>

#include "common/pluginUtils/standard_io.h"
#include "common/runtime/logger/line_format.h"
#include "common/runtime/logger/rotating_writer.h"
#include "common/runtime/util/stack.h"

namespace logger {

namespace {

// The depth of the code that called a logging operation.
constexpr int kDirectCaller = 4;

util::Writer& discard() {
  static util::DiscardWriter sink;
  return sink;
}

}  // namespace

Log::Log(Config config, std::string hostName) : config_(std::move(config)), hostName_(std::move(hostName)) {
  settle();
  setOutput();
}

Log::~Log() = default;

void Log::settle() {
  // Stored now so that logging threads only ever read the record.
  config_.name();
  config_.serviceName();
  threshold_.store(config_.logLevel().order, std::memory_order_relaxed);
}

void Log::Reconfigure(Config config) {
  config_ = std::move(config);
  settle();
  setOutput();
}

void Log::setOutput() {
  std::lock_guard lock(mutex_);
  if (writer_) (void)writer_->Close();
  Destination destination = config_.destination();
  if (destination == STDOUT) {
    writer_ = std::make_unique<util::NopCloser>(pluginUtils::StandardIOWriterImpl::GetWriter());
  } else if (destination == STDERR) {
    writer_ = std::make_unique<util::NopCloser>(pluginUtils::StandardError());
  } else if (destination == FILE) {
    writer_ = std::make_unique<RotatingFileWriter>(RotatingOptions{
        .fileName = config_.fileName(),
        .maxSizeMB = config_.maxSize(),
        .maxBackups = config_.maxBackups(),
        .maxAgeDays = config_.maxAge(),
        .compress = true,
    });
  } else {
    writer_ = std::make_unique<util::NopCloser>(discard());
  }
}

void Log::SetWriter(util::Writer& stream) {
  std::lock_guard lock(mutex_);
  if (writer_) (void)writer_->Close();
  writer_ = std::make_unique<util::NopCloser>(stream);
}

util::WriteCloser& Log::GetWriter() { return *writer_; }

logger::LogLevel Log::LogLevel() { return config_.logLevel(); }

void Log::emit(const logger::LogLevel& level, std::string_view tx, const std::string_view* code, int extraDepth,
               const FormatText& f, std::span<const util::FormatArg> args) {
  auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  LineHeader header{
      .unixSeconds = seconds.count(),
      .nanos = static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count()),
      .host = hostName_,
      .service = config_.ServiceName,
      .transactionId = tx,
      .callerFile = {},
      .callerLine = 0,
      .level = level,
  };

  // The direct caller's position came with the format for free; farther
  // callers need a walk of the real stack. Depths below the caller name the
  // logger's own frames and are reported as unknown.
  int depth = config_.calldepth() + extraDepth;
  std::optional<util::SourcePosition> far;
  if (depth == kDirectCaller) {
    header.callerFile = f.where.file_name();
    header.callerLine = static_cast<int>(f.where.line());
  } else if (depth > kDirectCaller) {
    // Frames in these files are the logger's own and lie below the caller.
    static constexpr std::string_view kOwnFiles[] = {__FILE__, kHeaderFile};
    far = util::CallerOutside(kOwnFiles, depth - kDirectCaller);
    if (far) {
      header.callerFile = far->file;
      header.callerLine = far->line;
    }
  }

  std::string line;
  line.reserve(256);
  AppendHeader(line, header);
  std::size_t messageStart = line.size();
  if (code != nullptr) {
    // The code is part of the format, so a "%" in it is a directive.
    std::string format;
    format.reserve(code->size() + 1 + f.text.size());
    format.append(*code).append(" ").append(f.text);
    util::AppendFormat(line, format, args);
  } else {
    util::AppendFormat(line, f.text, args);
  }
  EndLine(line, messageStart);
  (void)writer_->Write(line);
}

}  // namespace logger
