#pragma once

// How the assessment task asks a package manager for what is installed.

#include <optional>
#include <string>
#include <string_view>

#include "common/exception/error.h"
#include "common/runtime/util/time_text.h"
#include "src/entity/assessment.h"

namespace assessment {

// What a strategy reports: the result record (absent when it has no data),
// the logged-in user's name, and the error, if any.
struct InstalledPackages {
  std::optional<entity::AssessmentResponseMessage> result;
  std::string currentLoggedInUser;
  std::optional<exception::Error> error;
};

class Strategy {
 public:
  virtual ~Strategy() = default;
  // `timestamp` is the request's clock reading in UTC; the result record, if
  // any, carries it.
  virtual InstalledPackages GetInstalledPackages(std::string_view transactionID, const util::Time& timestamp) = 0;
};

}  // namespace assessment
