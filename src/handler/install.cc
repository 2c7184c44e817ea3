#include "src/handler/install.h"

#include <cstdint>
#include <limits>

#include "common/runtime/json/reader.h"
#include "common/runtime/json/stream_writer.h"
#include "common/runtime/json/writer.h"
#include "common/runtime/util/fs.h"
#include "common/runtime/util/path.h"
#include "common/runtime/util/termination.h"
#include "common/runtime/util/text.h"
#include "src/handler/envelope.h"
#include "src/handler/script_folder.h"

namespace handler {

namespace {

constexpr auto kDefaultScriptTimeout = std::chrono::minutes(10);

struct AppMetadata {
  std::string AppID;
  static constexpr auto kJsonFields = std::tuple{json::Field("appID", &AppMetadata::AppID)};
};

// A decimal integer within the signed 32-bit range: optional sign, digits only.
std::optional<std::int32_t> parseInt32(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The "appID" member of the metadata when it is a JSON object, else "".
std::string getMetadataAppID(const std::string& metadata) {
  AppMetadata parsed;
  if (!json::Decode(metadata, parsed, json::Trailing::WhitespaceOnly)) return "";
  return parsed.AppID;
}

// True when the message has an expiry time and the clock is past it.
bool CheckScriptExpiration(const patching::InstallInputMessage& message) {
  if (message.ExpiredAt.IsZero()) return false;
  return util::Before(message.ExpiredAt, util::NowUTC());
}

}  // namespace

protocol::HandleResult Command::Handle(protocol::Request& request) {
  patching::InstallInputMessage message;
  transactionID = requestTransactionID(request);
  if (auto read = readRequest(request, message, *logger, transactionID); !read) return errorResponse(read.error());

  logger->Info(transactionID, "Received installation request for appID: %s", getMetadataAppID(message.Metadata));
  if (message.ExecutionID.empty()) return errorResponse(exception::Error("executionID is blank"));
  if (message.Script.Body.empty()) return errorResponse(exception::Error("script is empty"));
  logger->Info(transactionID, "Processing installation for execution ID: %s", message.ExecutionID);

  auto prepared = createScriptArguments(message);
  if (!prepared) return errorResponse(prepared.error());
  auto written = writeFile(message, *prepared, *logger, transactionID);
  if (!written) return errorResponse(written.error());
  logger->Debug(transactionID, "Script prepared, starting install for execution ID: %s", message.ExecutionID);

  auto limit = generateTimeOut(request);
  auto result = startInstallProcess(message, *written, limit);
  if (result.error)
    logger->Error(transactionID, result.error->message(), "Installation failed for execution ID: %s",
                  message.ExecutionID);
  return result;
}

std::chrono::nanoseconds Command::generateTimeOut(const protocol::Request& request) {
  if (auto seconds = parseInt32(request.Headers.GetKeyValue("Plugin-Execution-Timeout")); seconds && *seconds != 0)
    return std::chrono::seconds(*seconds);
  const config::TimeLimit& limit = cfg->ScriptTimeLimit;
  if (limit) return *limit;
  logger->Error(transactionID, limit.error().message(), "Generate timeout failed.");
  return kDefaultScriptTimeout;
}

protocol::HandleResult Command::startInstallProcess(const patching::InstallInputMessage& message,
                                                    const model::Executor& executor, std::chrono::nanoseconds limit) {
  if (CheckScriptExpiration(message)) {
    logger->Info(transactionID, "Installation aborted: script expired for execution ID %s", message.ExecutionID);
    return makeResponse(formResponse(message, RunOutput{"", "installation script is expired", std::nullopt}));
  }
  logger->Debug(transactionID, "Executing installation script for execution ID: %s, timeout: %s",
                message.ExecutionID, limit);
  RunOutput output = runCommand(message, executor, limit, maxCaptureBytes(), *logger, transactionID);
  if (output.terminatedBy != 0)
    logger->Error(transactionID, "ErrApplicationInstall", "installation stopped by signal %s for execution ID %s",
                  util::SignalName(output.terminatedBy), message.ExecutionID);
  if (output.error)
    logger->Error(transactionID, "ErrApplicationInstall", "failed to run command, error: %s , stderr %s",
                  output.error->message(), output.stderrText);
  cleanup(message, executor);
  patching::ResponseMessage result = formResponse(message, std::move(output));
  if (result.Status == "Success")
    logger->Info(transactionID, "Installation completed successfully for execution ID %s", message.ExecutionID);
  return makeResponse(std::move(result));
}

void Command::cleanup(const patching::InstallInputMessage& message, const model::Executor& executor) {
  logger->Debug(transactionID, "Starting cleanup for execution ID: %s", message.ExecutionID);
  if (auto st = util::Remove(executor.ScriptFileName); !st)
    logger->Error(transactionID, st.error().message(), "failed to remove file: %s for execution id %s",
                  executor.ScriptFileName, message.ExecutionID);
  std::string folder = util::Dir(executor.ScriptFileName);
  if (auto st = util::Remove(folder); !st)
    logger->Error(transactionID, st.error().message(), "failed to remove folder: %s for execution id %s", folder,
                  message.ExecutionID);
  releaseScriptFolder(folder);
  if (!message.FilePath.empty()) {
    if (auto st = util::Remove(message.FilePath); !st)
      logger->Error(transactionID, st.error().message(), "failed to remove file path: %s for execution id %s",
                    message.FilePath, message.ExecutionID);
  }
}

patching::ResponseMessage Command::formResponse(const patching::InstallInputMessage& message, RunOutput output) {
  std::string status = "Success";
  std::string failures;
  if (output.error) {
    failures = output.error->message();
    status = "Failed";
  }
  if (!output.stderrText.empty()) {
    util::TrimSpaceInPlace(output.stderrText);
    if (output.error) failures.append(". ");
    failures.append(output.stderrText);
    status = "Failed";
  }
  logger->Debug(transactionID, "Form response message for execution id %s", message.ExecutionID);
  util::TrimSpaceInPlace(output.stdoutText);
  return patching::ResponseMessage{message.ExecutionID, std::move(status), std::move(output.stdoutText),
                                   std::move(failures),  message.Metadata,  util::NowUTC()};
}

protocol::HandleResult Command::makeResponse(patching::ResponseMessage result) {
  std::shared_ptr<protocol::Response> response;
  if (logger->LogLevel().order >= logger::DEBUG.order) {
    // The debug line shows the whole body, so it is made whole.
    std::string body = json::Encode(result);
    result = patching::ResponseMessage{};
    logger->Debug(transactionID, "send response for /command: %s", body);
    response = createResponseBody(std::move(body), cfg->AgentPath.Data, "true", 200, transactionID);
  } else {
    // The output can be as large as the capture cap: it is escaped straight
    // into the response as it is written, never held twice.
    response = createResponseBody("", cfg->AgentPath.Data, "true", 200, transactionID);
    response->Body.reset();
    auto message = std::make_shared<patching::ResponseMessage>(std::move(result));
    response->StreamedBody = [message](util::Writer& out) { return json::EncodeTo(out, std::move(*message)); };
  }
  return {response, std::nullopt};
}

protocol::HandleResult Command::errorResponse(const exception::Error& error) {
  return handler::errorResponse(*logger, error, transactionID);
}

std::size_t Command::maxCaptureBytes() const {
  constexpr std::int64_t kDefaultMB = 64;
  std::int64_t mb = cfg->MaxScriptOutputInMB > 0 ? cfg->MaxScriptOutputInMB : kDefaultMB;
  constexpr std::int64_t kLargestMB = std::int64_t{1} << 20;  // keeps the byte count in range
  if (mb > kLargestMB) mb = kLargestMB;
  return static_cast<std::size_t>(mb) << 20;
}

}  // namespace handler
