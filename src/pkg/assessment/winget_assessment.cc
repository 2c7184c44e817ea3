/*
 * Reports nothing for winget: GetInstalledPackages logs one info line and returns no result, user
 * or error.
 */
#include "src/pkg/assessment/winget_assessment.h"

namespace assessment {

InstalledPackages WingetAssessment::GetInstalledPackages(std::string_view transactionID, const util::Time&) {
  logger->Info(transactionID, "getting all the application installed : No data expected");
  return {};
}

WingetAssessment NewWingetAssessment(config::ConfigRef cfg, logger::Log& logger) {
  return WingetAssessment(std::move(cfg), logger);
}

}  // namespace assessment
