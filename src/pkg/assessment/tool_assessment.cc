/*
 * Builds the assessment record for strategies that ask a package manager's own tools.
 * GetInstalledPackages reads the login records, creates one ToolRunner whose deadline every tool
 * run shares, optionally calls the derived refresh, then the derived query, and turns the Report
 * into a SUCCESS record. Only a query failure stops the course; a login or refresh failure is
 * logged and the run goes on.
 */
#include "src/pkg/assessment/tool_assessment.h"

#include <utility>

#include "src/pkg/assessment/login_records.h"

namespace assessment {

ToolAssessment::ToolAssessment(config::ConfigRef cfg, logger::Log& logger, std::string packageManager,
                               bool refreshPackageLists)
    : cfg_(std::move(cfg)),
      logger_(&logger),
      packageManager_(std::move(packageManager)),
      refreshPackageLists_(refreshPackageLists) {}

InstalledPackages ToolAssessment::GetInstalledPackages(std::string_view transactionID, const util::Time& timestamp) {
  InstalledPackages answer;
  // When the login records cannot be read, currentLoggedInUser stays empty and is still copied
  // into the record below.
  auto user = OldestLoggedInUser(kLoginRecordsPath);
  if (user) {
    answer.currentLoggedInUser = *user;
  } else {
    logger_->Error(transactionID, user.error().message(), "reading the login records failed");
  }

  // Built once, so the refresh and every query share one deadline counted from here: a slow
  // refresh leaves less time for the queries.
  ToolRunner tools(packageManager_, ToolTimeLimit(cfg_.get(), *logger_, transactionID));
  std::string refreshError;
  if (refreshPackageLists_) {
    logger_->Info(transactionID, "refreshing the package lists: %s", refreshCommand());
    if (auto refreshed = refresh(tools); !refreshed) {
      // Kept rather than returned: it becomes the record's Error while Status stays SUCCESS.
      refreshError = "refreshing the package lists failed: " + refreshed.error().message();
      logger_->Error(transactionID, refreshed.error().message(), "refreshing the package lists failed");
    }
  }

  logger_->Info(transactionID, "getting all the application installed : %s", queryCommands());
  auto report = query(tools);
  // On a query failure no record is made; only the user name and the error go back, and any
  // refresh error is dropped.
  if (!report) {
    answer.error = report.error();
    return answer;
  }
  if (!report->note.empty()) logger_->Info(transactionID, "%s", report->note);
  entity::AssessmentResponseMessage record;
  record.PackageManager = packageManager_;
  record.CurrentLoggedInUser = answer.currentLoggedInUser;
  record.TimestampUTC = timestamp;
  // ApplicationsData sorts the packages, so the order the query found them in does not matter.
  record.ApplicationsData = ApplicationsData(std::move(report->packages));
  record.IsDataUpdated = report->updatesKnown;
  record.OsArch = std::move(report->architecture);
  record.Status = "SUCCESS";
  record.Error = std::move(refreshError);
  answer.result = std::move(record);
  return answer;
}

}  // namespace assessment
