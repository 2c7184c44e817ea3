/*
 * JSON records of the assessment task. The input names a package manager and whether to refresh
 * its lists, and the response carries either the report or a failure. Each kJsonFields tuple maps
 * members to keys in the order they are written, as the handler tests' expected bodies show.
 */
#pragma once

#include <string>
#include <tuple>

#include "common/runtime/json/fields.h"
#include "common/runtime/util/time_text.h"

namespace entity {

// A missing packageManager stays empty, which ValidateData refuses as blank.
struct AssessmentInputMessage {
  std::string PackageManager;
  bool RefreshPackageLists = false;  // refresh apt's or dnf's lists before the report

  static constexpr auto kJsonFields =
      std::tuple{json::Field("packageManager", &AssessmentInputMessage::PackageManager),
                 json::Field("refreshPackageLists", &AssessmentInputMessage::RefreshPackageLists)};
};

struct AssessmentResponseMessage {
  std::string PackageManager;
  std::string CurrentLoggedInUser;
  util::Time TimestampUTC;
  std::string ApplicationsData;
  bool IsDataUpdated = false;
  std::string OsArch;
  std::string Status;  // "FAIL" in a failure record
  std::string Error;   // left out when empty

  // Only error has kOmitEmpty, so an empty osArch or status is still written while an empty Error
  // drops its key.
  static constexpr auto kJsonFields = std::tuple{
      json::Field("packageManager", &AssessmentResponseMessage::PackageManager),
      json::Field("currentLoggedInUser", &AssessmentResponseMessage::CurrentLoggedInUser),
      json::Field("timestampUTC", &AssessmentResponseMessage::TimestampUTC),
      json::Field("applicationsData", &AssessmentResponseMessage::ApplicationsData),
      json::Field("isDataUpdated", &AssessmentResponseMessage::IsDataUpdated),
      json::Field("osArch", &AssessmentResponseMessage::OsArch),
      json::Field("status", &AssessmentResponseMessage::Status),
      json::Field("error", &AssessmentResponseMessage::Error, json::kOmitEmpty)};
};

}  // namespace entity
