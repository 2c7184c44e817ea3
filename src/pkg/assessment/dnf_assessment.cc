#include "src/pkg/assessment/dnf_assessment.h"

#include <set>
#include <utility>

#include "src/pkg/assessment/dnf_output.h"
#include "src/pkg/assessment/login_records.h"
#include "src/pkg/assessment/package.h"
#include "src/pkg/assessment/tool_runner.h"

namespace assessment {

namespace {

std::vector<std::string> upgradesQuery(bool securityOnly) {
  std::vector<std::string> args = {"-C", "repoquery", "--upgrades", "--latest-limit=1",
                                   "--qf=" + std::string(kRepoqueryFormat)};
  if (securityOnly) args.push_back("--security");
  return args;
}

struct DnfReport {
  std::vector<Package> packages;
  std::string architecture;
  bool updatesKnown = false;
};

// The upgrades with their security flags; none when some repository had no
// cached metadata, since a partial list would pass for a complete one.
exception::Result<std::optional<std::vector<PendingUpdate>>> readUpgrades(const ToolRunner& tools) {
  auto all = tools.Run("dnf", upgradesQuery(false));
  if (!all) return std::unexpected(all.error());
  if (DnfCacheIncomplete(all->standardError)) return std::nullopt;
  auto security = tools.Run("dnf", upgradesQuery(true));
  if (!security) return std::unexpected(security.error());

  auto updates = ParseRepoquery(all->standardOutput, false);
  if (!updates) return std::unexpected(updates.error());
  auto securityUpdates = ParseRepoquery(security->standardOutput, true);
  if (!securityUpdates) return std::unexpected(securityUpdates.error());
  std::set<std::pair<std::string, std::string>> secure;
  for (const PendingUpdate& u : *securityUpdates) secure.insert({u.name, u.architecture});
  for (PendingUpdate& u : *updates) u.security = secure.contains({u.name, u.architecture});
  return std::move(*updates);
}

exception::Result<DnfReport> readDnf(const ToolRunner& tools, std::string_view manager) {
  auto installed = tools.Run("rpm", {"-qa", "--qf", std::string(kRpmQueryFormat)});
  if (!installed) return std::unexpected(installed.error());
  if (!ToolRunner::Available("dnf"))
    return exception::Fail(std::string(manager) + " is not available on this device: dnf not found");
  auto arch = tools.Run("rpm", {"--eval", "%{_arch}"});
  if (!arch) return std::unexpected(arch.error());
  auto upgrades = readUpgrades(tools);
  if (!upgrades) return std::unexpected(upgrades.error());

  DnfReport report;
  auto packages = ParseRpmQuery(installed->standardOutput);
  if (!packages) return std::unexpected(packages.error());
  report.packages = std::move(*packages);
  std::string_view architecture = arch->standardOutput;
  while (!architecture.empty() && (architecture.back() == '\n' || architecture.back() == ' '))
    architecture.remove_suffix(1);
  if (architecture.empty() || architecture.find_first_of(" \t\n%") != std::string_view::npos)
    return exception::Fail("cannot read the architecture from rpm: \"" + std::string(architecture) + "\"");
  report.architecture = std::string(architecture);
  if (*upgrades) {
    AttachUpdates(report.packages, **upgrades);
    report.updatesKnown = true;
  }
  return report;
}

}  // namespace

DnfAssessment::DnfAssessment(config::ConfigRef cfg, logger::Log& logger, std::string packageManager,
                             bool refreshPackageLists)
    : cfg_(std::move(cfg)),
      logger_(&logger),
      packageManager_(std::move(packageManager)),
      refreshPackageLists_(refreshPackageLists) {}

InstalledPackages DnfAssessment::GetInstalledPackages(std::string_view transactionID, const util::Time& timestamp) {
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
    logger_->Info(transactionID, "refreshing the package lists: dnf makecache");
    if (auto refreshed = tools.Run("dnf", {"-q", "makecache"}); !refreshed) {
      refreshError = "refreshing the package lists failed: " + refreshed.error().message();
      logger_->Error(transactionID, refreshed.error().message(), "refreshing the package lists failed");
    }
  }

  logger_->Info(transactionID, "getting all the application installed : rpm -qa, dnf -C repoquery --upgrades");
  auto report = readDnf(tools, packageManager_);
  if (!report) {
    answer.error = report.error();
    return answer;
  }
  if (!report->updatesKnown)
    logger_->Info(transactionID, "dnf has no cached metadata for every repository: installed packages only");
  entity::AssessmentResponseMessage record;
  record.PackageManager = packageManager_;
  record.CurrentLoggedInUser = answer.currentLoggedInUser;
  record.TimestampUTC = timestamp;
  record.ApplicationsData = ApplicationsData(std::move(report->packages));
  record.IsDataUpdated = report->updatesKnown;
  record.OsArch = std::move(report->architecture);
  record.Status = "SUCCESS";
  record.Error = std::move(refreshError);
  answer.result = std::move(record);
  return answer;
}

}  // namespace assessment
