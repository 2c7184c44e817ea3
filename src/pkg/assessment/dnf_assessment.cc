/*
 * Builds the assessment for rpm-based systems from rpm for installed packages and dnf's cached
 * metadata for upgrades. query runs every tool first and only then parses, so a tool failure is
 * reported before any parse error. readUpgrades runs the upgrade query twice, once for all
 * upgrades and once with --security, and marks each upgrade whose name and architecture appear in
 * the security list. If dnf reports missing caches, no upgrades are attached at all, and the
 * report says that updates are not known.
 */
#include "src/pkg/assessment/dnf_assessment.h"

#include <set>
#include <utility>

#include "src/pkg/assessment/dnf_output.h"

namespace assessment {

namespace {

std::vector<std::string> upgradesQuery(bool securityOnly) {
  // -C keeps dnf cache-only. --latest-limit=1 keeps one newest version per package, so
  // AttachUpdates sees a single candidate each.
  std::vector<std::string> args = {"-C", "repoquery", "--upgrades", "--latest-limit=1",
                                   "--qf=" + std::string(kRepoqueryFormat)};
  if (securityOnly) args.push_back("--security");
  return args;
}

// The upgrades with their security flags; none when some repository had no
// cached metadata, since a partial list would pass for a complete one.
exception::Result<std::optional<std::vector<PendingUpdate>>> readUpgrades(const ToolRunner& tools) {
  auto all = tools.Run("dnf", upgradesQuery(false));
  if (!all) return std::unexpected(all.error());
  // The check comes before the security query, so an incomplete cache costs only one dnf run.
  if (DnfCacheIncomplete(all->standardError)) return std::nullopt;
  auto security = tools.Run("dnf", upgradesQuery(true));
  if (!security) return std::unexpected(security.error());

  auto updates = ParseRepoquery(all->standardOutput, false);
  if (!updates) return std::unexpected(updates.error());
  auto securityUpdates = ParseRepoquery(security->standardOutput, true);
  if (!securityUpdates) return std::unexpected(securityUpdates.error());
  // A security entry matches only when both name and architecture agree, so noarch and x86_64
  // builds of one name are flagged separately.
  std::set<std::pair<std::string, std::string>> secure;
  for (const PendingUpdate& u : *securityUpdates) secure.insert({u.name, u.architecture});
  for (PendingUpdate& u : *updates) u.security = secure.contains({u.name, u.architecture});
  return std::move(*updates);
}

}  // namespace

DnfAssessment::DnfAssessment(config::ConfigRef cfg, logger::Log& logger, std::string packageManager,
                             bool refreshPackageLists)
    : ToolAssessment(std::move(cfg), logger, std::move(packageManager), refreshPackageLists) {}

exception::Status DnfAssessment::refresh(const ToolRunner& tools) const {
  // Only the exit status counts; what makecache prints is not read.
  auto refreshed = tools.Run("dnf", {"-q", "makecache"});
  if (!refreshed) return std::unexpected(refreshed.error());
  return {};
}

exception::Result<ToolAssessment::Report> DnfAssessment::query(const ToolRunner& tools) const {
  // rpm is queried before checking for dnf, so a missing rpm fails here with its own error.
  auto installed = tools.Run("rpm", {"-qa", "--qf", std::string(kRpmQueryFormat)});
  if (!installed) return std::unexpected(installed.error());
  if (!ToolRunner::Available("dnf"))
    return exception::Fail(packageManager() + " is not available on this device: dnf not found");
  auto arch = tools.Run("rpm", {"--eval", "%{_arch}"});
  if (!arch) return std::unexpected(arch.error());
  auto upgrades = readUpgrades(tools);
  if (!upgrades) return std::unexpected(upgrades.error());

  Report report;
  auto packages = ParseRpmQuery(installed->standardOutput);
  if (!packages) return std::unexpected(packages.error());
  report.packages = std::move(*packages);
  std::string_view architecture = arch->standardOutput;
  // Only trailing newlines and spaces are trimmed; a '%' left over means rpm did not expand the
  // macro.
  while (!architecture.empty() && (architecture.back() == '\n' || architecture.back() == ' '))
    architecture.remove_suffix(1);
  if (architecture.empty() || architecture.find_first_of(" \t\n%") != std::string_view::npos)
    return exception::Fail("cannot read the architecture from rpm: \"" + std::string(architecture) + "\"");
  report.architecture = std::string(architecture);
  if (*upgrades) {
    AttachUpdates(report.packages, **upgrades);
  } else {
    // The installed packages are still reported, just without available versions.
    report.updatesKnown = false;
    report.note = "dnf has no cached metadata for every repository: installed packages only";
  }
  return report;
}

}  // namespace assessment
