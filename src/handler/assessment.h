#pragma once

// The assessment task: reports the applications installed through the named
// package manager. Failures are answered as a result record with status
// "FAIL" to the assessment broker path, not as an error response.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/exception/error.h"
#include "common/plugin/protocol/protocol.h"
#include "common/runtime/logger/log.h"
#include "common/runtime/util/time_text.h"
#include "src/config/config.h"
#include "src/entity/assessment.h"
#include "src/pkg/assessment/strategy.h"

namespace handler {

using NowFunc = std::function<util::Time()>;

// Accepts the package managers "Winget", "Apt", "Dnf" and "Yum" (another name
// for Dnf), byte for byte. Errors: "source is blank", "source not supported".
exception::Status ValidateData(const entity::AssessmentInputMessage& input);

struct Assessment {
  config::ConfigRef cfg;
  logger::Log* logger = nullptr;                     // not owned; outlives the record
  std::string transactionID;                         // set by Handle
  std::shared_ptr<assessment::Strategy> assessment;  // shared so that the record copies
  NowFunc currentTime;                               // the clock; tests fix it

  // Answers 204 "null" when the strategy has no data, 200 with the record when
  // it has, and 200 with a failure record on any failure. Returns an error only
  // when the result cannot be encoded.
  protocol::HandleResult Handle(protocol::Request& request);

  // The result (or "null") to the assessment broker path, persisted.
  protocol::HandleResult makeResponse(const std::optional<entity::AssessmentResponseMessage>& result);
  // A failure record carrying the error's trimmed text, logged with code "500".
  protocol::HandleResult errorResponse(const exception::Error& error, std::string_view currentLoggedInUser,
                                       const util::Time& timestamp, std::string_view packageManager = "Winget");
  // The strategy for a valid input: `assessment` for Winget, a new Apt or Dnf
  // strategy for the others.
  std::shared_ptr<assessment::Strategy> strategyFor(const entity::AssessmentInputMessage& input) const;
  // A 500 response to "/errors", returned with the error.
  protocol::HandleResult errorResponseToErrorBrokerPath(const exception::Error& error);
};

// The handler with `logger` (which must outlive it), the Winget strategy and
// the system clock.
Assessment NewAssessment(config::ConfigRef cfg, logger::Log& logger);

}  // namespace handler
