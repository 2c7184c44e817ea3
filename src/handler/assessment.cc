/*
 * Handles the assessment task: it reads the input, validates the package manager name, asks a
 * strategy for the installed packages and sends the outcome as a result record. Every failure
 * before encoding becomes a failure record through errorResponse, which itself goes through
 * makeResponse. Only an encoding failure leaves through errorResponseToErrorBrokerPath, with a 500
 * and the error returned. The timestamp is read once per request and shared by the strategy and by
 * every failure record.
 */
#include "src/handler/assessment.h"

#include <cstdint>
#include <utility>

#include "common/runtime/json/writer.h"
#include "common/runtime/util/text.h"
#include "src/handler/envelope.h"
#include "src/pkg/assessment/apt_assessment.h"
#include "src/pkg/assessment/dnf_assessment.h"
#include "src/pkg/assessment/winget_assessment.h"

namespace handler {

namespace {

constexpr std::string_view kPackageManager = "Winget";

// The latest instant an RFC 3339 text can hold: 9999-12-31T23:59:59.999999999Z.
constexpr std::int64_t kLastUnixSecond = 253402300799;

// A record whose time cannot be written as RFC 3339 cannot be sent.
exception::Result<std::string> encodeResult(const std::optional<entity::AssessmentResponseMessage>& result) {
  if (result) {
    const util::Time& t = result->TimestampUTC;
    // Checks local wall time, that is seconds plus offset. At offset 0, 253402300800 is one past
    // kLastUnixSecond and fails. A null result skips the check and encodes as "null".
    std::int64_t seconds = t.unixSeconds + t.offsetSeconds;
    if (seconds < util::Time::kZeroUnixSeconds || seconds > kLastUnixSecond)
      return exception::Fail("json: cannot write \"timestampUTC\": year outside of range [1,9999]");
  }
  return json::Encode(result);
}

}  // namespace

exception::Status ValidateData(const entity::AssessmentInputMessage& input) {
  // Blank is tested first, so a missing or null input reports "source is blank".
  if (input.PackageManager.empty()) return exception::Fail("source is blank");
  if (input.PackageManager != kPackageManager && input.PackageManager != "Apt" && input.PackageManager != "Dnf" &&
      input.PackageManager != "Yum")
    return exception::Fail("source not supported");
  return {};
}

protocol::HandleResult Assessment::Handle(protocol::Request& request) {
  entity::AssessmentInputMessage input;
  // One reading for the whole request: every record it answers with carries it.
  const util::Time timestamp = currentTime().UTC();

  // Set before reading, so read failures are logged and answered under the request's ID.
  transactionID = requestTransactionID(request);
  // A read failure becomes a failure record with an empty user, not an error result.
  if (auto read = readRequest(request, input, *logger, transactionID); !read)
    return errorResponse(read.error(), "", timestamp);

  logger->Info(transactionID, "Received assessment call");
  // As with read failures, the record names the default "Winget", not the refused name.
  if (auto valid = ValidateData(input); !valid) return errorResponse(valid.error(), "", timestamp);

  // This runs only after validation, so strategyFor sees just the four accepted names.
  assessment::InstalledPackages packages = strategyFor(input)->GetInstalledPackages(transactionID, timestamp);
  // Here the record keeps the strategy's user and the requested manager.
  if (packages.error)
    return errorResponse(*packages.error, packages.currentLoggedInUser, timestamp, input.PackageManager);

  logger->Info(transactionID, "Received application data from assessment");
  return makeResponse(packages.result);
}

std::shared_ptr<assessment::Strategy> Assessment::strategyFor(const entity::AssessmentInputMessage& input) const {
  if (input.PackageManager == "Apt")
    return std::make_shared<assessment::AptAssessment>(cfg, *logger, input.PackageManager, input.RefreshPackageLists);
  if (input.PackageManager == "Dnf" || input.PackageManager == "Yum")
    return std::make_shared<assessment::DnfAssessment>(cfg, *logger, input.PackageManager, input.RefreshPackageLists);
  // Winget uses the stored strategy, which tests may replace.
  return assessment;
}

protocol::HandleResult Assessment::makeResponse(const std::optional<entity::AssessmentResponseMessage>& result) {
  auto body = encodeResult(result);
  // A timestamp outside years 1 to 9999 sends a 500 to the error broker path and returns the
  // error.
  if (!body) {
    logger->Debug(transactionID, "in makResponse", body.error());
    return errorResponseToErrorBrokerPath(body.error());
  }
  const protocol::ResponseStatus status = result ? 200 : 204;
  // Without a configuration the broker path is empty.
  const std::string brokerPath = cfg ? cfg->AgentPath.Assessment : std::string();
  auto response = createResponseBody(*body, brokerPath, "true", status, transactionID);
  logger->Debug(transactionID, "send response for /assessment: %s , resp %+v", *body, *response);
  return {response, std::nullopt};
}

protocol::HandleResult Assessment::errorResponse(const exception::Error& error, std::string_view currentLoggedInUser,
                                                 const util::Time& timestamp, std::string_view packageManager) {
  entity::AssessmentResponseMessage record;
  record.PackageManager = std::string(packageManager);
  record.CurrentLoggedInUser = std::string(currentLoggedInUser);
  record.TimestampUTC = timestamp;
  record.Status = "FAIL";
  // Trimming can leave nothing, and with kOmitEmpty the record then has no error key.
  record.Error = std::string(util::TrimSpace(error.message()));
  logger->Error(transactionID, "500", "error during assessment, error %+v", record);
  // A failure record with an unwritable time also ends on the error path, through makeResponse.
  return makeResponse(record);
}

protocol::HandleResult Assessment::errorResponseToErrorBrokerPath(const exception::Error& error) {
  auto response = createResponseBody(error.message(), kErrorBrokerPath, "true", 500, transactionID);
  logger->Error(transactionID, "500", "Create error response: %s. error: %s", *response, error);
  return {response, error};
}

Assessment NewAssessment(config::ConfigRef cfg, logger::Log& logger) {
  Assessment handler;
  handler.cfg = cfg;
  handler.logger = &logger;
  handler.assessment =
      std::make_shared<assessment::WingetAssessment>(assessment::NewWingetAssessment(std::move(cfg), logger));
  handler.currentTime = util::NowUTC;
  return handler;
}

}  // namespace handler
