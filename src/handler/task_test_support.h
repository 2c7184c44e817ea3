#pragma once

// Test helpers for the task handlers: requests built by hand, a logger whose
// lines are kept for inspection, and a temporary working directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/plugin/protocol/protocol.h"
#include "common/runtime/logger/log.h"
#include "common/runtime/util/fs.h"
#include "common/runtime/util/io.h"
#include "src/handler/envelope.h"
#include "tests/support/temp_dir.h"

namespace handler::testing {

// Standard Base64, written out here so that the tests do not lean on the codec
// they exercise.
inline std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kAlphabet[n & 63] : '=');
  }
  return out;
}

// A request carrying `taskInput` (already encoded) and, when not empty, the
// transaction identifier.
inline protocol::Request RawTaskRequest(std::string_view taskInput, std::string_view requestID) {
  protocol::Request request = protocol::NewRequest();
  request.Headers.SetKeyValue(kTaskInputHeader, std::string(taskInput));
  if (!requestID.empty()) request.Headers.SetKeyValue(kRequestIdHeader, std::string(requestID));
  return request;
}

inline protocol::Request TaskRequest(std::string_view json, std::string_view requestID) {
  return RawTaskRequest(Base64(json), requestID);
}

// One log line, split into the parts the tasks decide.
struct LogLine {
  std::string transactionID;
  std::string level;  // the level word without padding
  std::string message;
};

// A logger at DEBUG whose lines are kept in memory.
class CapturedLog {
 public:
  CapturedLog() : log_(makeConfig(), "testhost") { log_.SetWriter(sink_); }
  logger::Log& log() { return log_; }

  std::vector<LogLine> Lines() const {
    std::vector<LogLine> lines;
    const std::string marker = " testhost testsvc ";
    std::string_view text = sink_.text;
    while (!text.empty()) {
      std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      std::size_t at = line.find(marker);
      if (at == std::string_view::npos) continue;
      std::string_view rest = line.substr(at + marker.size());
      LogLine parsed;
      std::size_t blank = rest.find(' ');
      parsed.transactionID = std::string(rest.substr(0, blank));
      rest.remove_prefix(blank + 1);
      rest.remove_prefix(rest.find(' ') + 1);  // caller location
      std::string_view level = rest.substr(0, 6);
      parsed.level = std::string(level.substr(0, level.find(' ')));
      parsed.message = std::string(rest.substr(7));
      lines.push_back(std::move(parsed));
    }
    return lines;
  }

  // The lines at `level`, as (transaction identifier, message) pairs.
  std::vector<std::pair<std::string, std::string>> At(std::string_view level) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const LogLine& line : Lines())
      if (line.level == level) out.emplace_back(line.transactionID, line.message);
    return out;
  }

 private:
  struct Sink final : util::Writer {
    std::string text;
    exception::Status Write(std::string_view data) override {
      text.append(data);
      return {};
    }
  };

  static logger::Config makeConfig() {
    logger::Config config;
    config.Name = "handler-test";
    config.ServiceName = "testsvc";
    config.LogLevel = logger::DEBUG;
    config.Destination = logger::DISCARD;
    return config;
  }

  Sink sink_;
  logger::Log log_;
};

// Runs each test in a fresh temporary directory, which is also the working
// directory, and removes it afterwards.
class InWorkDir : public ::testing::Test {
 protected:
  const std::string& dir() const { return work_.path(); }

 private:
  testsupport::WorkDir work_{"handler"};
};

// A task's answer on "/errors": the returned error, a 500 response whose body
// is the error's text, and exactly the headers of such a response (the
// transaction identifier only when there is one).
inline void ExpectErrorsResponse(const protocol::HandleResult& result, std::string_view transactionID) {
  ASSERT_TRUE(result.error);
  ASSERT_TRUE(result.response);
  EXPECT_EQ(result.response->Status, 500);
  EXPECT_EQ(result.response->Body, result.error->message());
  protocol::Headers::Map headers{{"Content-Type", {"text/json"}},
                                 {std::string(kBrokerPathHeader), {std::string(kErrorBrokerPath)}},
                                 {std::string(kPersistHeader), {"true"}}};
  if (!transactionID.empty()) headers[std::string(kRequestIdHeader)] = {std::string(transactionID)};
  EXPECT_EQ(result.response->Headers.entries(), headers);
  EXPECT_EQ(result.response->TransactionID, transactionID);
}

inline void WriteText(const std::string& path, std::string_view text, mode_t perm = 0644) {
  ASSERT_TRUE(util::WriteFile(path, text, perm));
  ASSERT_EQ(::chmod(path.c_str(), perm), 0);
}

inline std::string ReadText(const std::string& path) {
  auto text = util::ReadFile(path);
  return text ? *text : "<unreadable: " + text.error().message() + ">";
}

}  // namespace handler::testing
