#include "common/runtime/logger/rotating_writer.h"

// Placeholder until the rotating writer lands: drops every line.
namespace logger {
struct RotatingFileWriter::State {};
RotatingFileWriter::RotatingFileWriter(RotatingOptions) : state_(std::make_unique<State>()) {}
RotatingFileWriter::~RotatingFileWriter() = default;
exception::Status RotatingFileWriter::Write(std::string_view) { return {}; }
exception::Status RotatingFileWriter::Close() { return {}; }
}  // namespace logger
