#include "src/handler/install.h"

#include <cstdint>
#include <limits>

#include "common/runtime/json/reader.h"
#include "common/runtime/util/duration.h"
#include "common/runtime/util/fs.h"
#include "common/runtime/util/text.h"
#include "src/handler/envelope.h"

namespace handler {

namespace {

constexpr const char* kPatchesFolder = "temp/patches";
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

}  // namespace

protocol::HandleResult Command::Handle(protocol::Request& request) {
  patching::InstallInputMessage message;
  auto read = readRequest(request, message, *logger);
  transactionID = read.transactionID;
  if (read.error) return errorResponse(*read.error);

  logger->Info(transactionID, "Received installation request for appID: %s", getMetadataAppID(message.Metadata));
  if (message.ExecutionID.empty()) return errorResponse(exception::Error("executionID is blank"));
  if (message.Script.Body.empty()) return errorResponse(exception::Error("script is empty"));
  logger->Info(transactionID, "Processing installation for execution ID: %s", message.ExecutionID);

  auto prepared = createScriptArguments(message);
  if (!prepared) return errorResponse(prepared.error());
  auto written = writeFile(message, *prepared);
  if (!written) return errorResponse(written.error());
  logger->Debug(transactionID, "Script prepared, starting install for execution ID: %s", message.ExecutionID);

  auto limit = generateTimeOut(request);
  auto result = startInstallProcess(message, *written, limit);
  if (result.error)
    logger->Error(transactionID, result.error->message(), "Installation failed for execution ID: %s",
                  message.ExecutionID);
  return result;
}

exception::Result<model::Executor> createScriptArguments(const patching::InstallInputMessage& message) {
  const auto& table = model::executorTable();
  auto row = table.find(util::AsciiLower(message.Script.Executor));
  if (row == table.end()) return exception::Fail("interpreter not implemented");

  if (util::NotExistError(kPatchesFolder)) {
    if (!util::MkdirAll(kPatchesFolder, 0700)) return exception::Fail("failed to create folder");
  }
  auto folder = util::MkdirUnique(kPatchesFolder, "scripts", 0700);
  if (!folder) return exception::Fail("failed to create script");
  return model::PrepareExecutor(row->second, *folder + "/");
}

exception::Result<model::Executor> Command::writeFile(const patching::InstallInputMessage& message,
                                                      const model::Executor& executor) {
  if (auto st = util::WriteFile(executor.ScriptFileName, message.Script.Body, 0644); !st)
    return exception::Fail(st.error());
  auto missing = util::NotExistError(executor.ScriptFileName);
  if (!missing) return executor;

  logger->Error(transactionID, missing->message(), "file(%s) does not exist, retrying write to file",
                executor.ScriptFileName);
  auto again = createScriptArguments(message);
  if (!again) return again;
  if (auto st = util::WriteFile(again->ScriptFileName, message.Script.Body, 0644); !st)
    return exception::Fail(st.error());
  return again;
}

std::chrono::nanoseconds Command::generateTimeOut(const protocol::Request& request) {
  if (auto seconds = parseInt32(request.Headers.GetKeyValue("Plugin-Execution-Timeout")); seconds && *seconds != 0)
    return std::chrono::seconds(*seconds);
  auto parsed = util::ParseDuration(cfg->ScriptTimeout);
  if (parsed) return *parsed;
  logger->Error(transactionID, parsed.error().message(), "Generate timeout failed.");
  return kDefaultScriptTimeout;
}

std::string getMetadataAppID(const std::string& metadata) {
  AppMetadata parsed;
  if (!json::Decode(metadata, parsed, json::Trailing::WhitespaceOnly)) return "";
  return parsed.AppID;
}

bool CheckScriptExpiration(const patching::InstallInputMessage& message) {
  if (message.ExpiredAt.IsZero()) return false;
  return util::Before(message.ExpiredAt, util::NowUTC());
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
