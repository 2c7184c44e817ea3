#include "src/pkg/assessment/apt_assessment.h"

#include <utility>

#include "src/pkg/assessment/apt_output.h"
#include "src/pkg/assessment/login_records.h"
#include "src/pkg/assessment/package.h"
#include "src/pkg/assessment/tool_runner.h"
#include "src/pkg/assessment/tool_text.h"

namespace assessment {

namespace {

// A simulation needs no lock and changes nothing; without NoLocking apt-get
// would still try the lock when run as root.
const std::vector<std::string> kSimulateUpgrade = {"-s", "-o", "Debug::NoLocking=1", "dist-upgrade"};

// apt-get update exits 0 when sources cannot be fetched and keeps the old
// lists; only its warnings tell.
exception::Status refreshLists(const ToolRunner& tools) {
  auto refreshed = tools.Run("apt-get", {"-q", "update"});
  if (!refreshed) return std::unexpected(refreshed.error());
  std::string_view failure;
  (void)ForEachLine(refreshed->standardError, [&](std::string_view line, std::size_t) -> exception::Status {
    if (line.starts_with("E:") || line.starts_with("W: Failed to fetch") || line.starts_with("W: Some index files")) {
      failure = line;
      return exception::Fail("found");
    }
    return {};
  });
  if (!failure.empty()) return exception::Fail("apt-get failed: " + std::string(failure));
  return {};
}

struct AptReport {
  std::vector<Package> packages;
  std::string architecture;
};

exception::Result<AptReport> readApt(const ToolRunner& tools) {
  // The query first: it is the one that tells whether dpkg is here at all.
  auto installed = tools.Run("dpkg-query", {"-W", "-f=" + std::string(kDpkgQueryFormat)});
  if (!installed) return std::unexpected(installed.error());
  if (!ToolRunner::Available("apt-get"))
    return exception::Fail("Apt is not available on this device: apt-get not found");
  auto arch = tools.Run("dpkg", {"--print-architecture"});
  if (!arch) return std::unexpected(arch.error());
  auto upgrade = tools.Run("apt-get", kSimulateUpgrade);
  if (!upgrade) return std::unexpected(upgrade.error());

  AptReport report;
  auto packages = ParseDpkgQuery(installed->standardOutput);
  if (!packages) return std::unexpected(packages.error());
  auto architecture = ParseArchitecture(arch->standardOutput);
  if (!architecture) return std::unexpected(architecture.error());
  auto updates = ParseAptSimulation(upgrade->standardOutput);
  if (!updates) return std::unexpected(updates.error());
  report.packages = std::move(*packages);
  report.architecture = std::move(*architecture);
  AttachUpdates(report.packages, *updates);
  return report;
}

}  // namespace

AptAssessment::AptAssessment(config::ConfigRef cfg, logger::Log& logger, std::string packageManager,
                             bool refreshPackageLists)
    : cfg_(std::move(cfg)),
      logger_(&logger),
      packageManager_(std::move(packageManager)),
      refreshPackageLists_(refreshPackageLists) {}

InstalledPackages AptAssessment::GetInstalledPackages(std::string_view transactionID, const util::Time& timestamp) {
  InstalledPackages answer;
  auto user = OldestLoggedInUser(kLoginRecordsPath);
  if (user) {
    answer.currentLoggedInUser = *user;
  } else {
    logger_->Error(transactionID, user.error().message(), "reading the login records failed");
  }

  ToolRunner tools(packageManager_, ToolTimeLimit(cfg_.get(), *logger_, transactionID));
  std::string refreshError;
  if (refreshPackageLists_) {
    logger_->Info(transactionID, "refreshing the package lists: apt-get update");
    if (auto refreshed = refreshLists(tools); !refreshed) {
      refreshError = "refreshing the package lists failed: " + refreshed.error().message();
      logger_->Error(transactionID, refreshed.error().message(), "refreshing the package lists failed");
    }
  }

  logger_->Info(transactionID, "getting all the application installed : dpkg-query, apt-get -s dist-upgrade");
  auto report = readApt(tools);
  if (!report) {
    answer.error = report.error();
    return answer;
  }
  entity::AssessmentResponseMessage record;
  record.PackageManager = packageManager_;
  record.CurrentLoggedInUser = answer.currentLoggedInUser;
  record.TimestampUTC = timestamp;
  record.ApplicationsData = ApplicationsData(std::move(report->packages));
  record.IsDataUpdated = true;
  record.OsArch = std::move(report->architecture);
  record.Status = "SUCCESS";
  record.Error = std::move(refreshError);
  answer.result = std::move(record);
  return answer;
}

}  // namespace assessment
