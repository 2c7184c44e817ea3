#include "src/pkg/assessment/apt_assessment.h"

#include <utility>

#include "src/pkg/assessment/apt_output.h"
#include "src/pkg/assessment/tool_text.h"

namespace assessment {

namespace {

// A simulation needs no lock and changes nothing; without NoLocking apt-get
// would still try the lock when run as root.
const std::vector<std::string> kSimulateUpgrade = {"-s", "-o", "Debug::NoLocking=1", "dist-upgrade"};

}  // namespace

AptAssessment::AptAssessment(config::ConfigRef cfg, logger::Log& logger, std::string packageManager,
                             bool refreshPackageLists)
    : ToolAssessment(std::move(cfg), logger, std::move(packageManager), refreshPackageLists) {}

// apt-get update exits 0 when sources cannot be fetched and keeps the old
// lists; only its warnings tell.
exception::Status AptAssessment::refresh(const ToolRunner& tools) const {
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

exception::Result<ToolAssessment::Report> AptAssessment::query(const ToolRunner& tools) const {
  // The query first: it is the one that tells whether dpkg is here at all.
  auto installed = tools.Run("dpkg-query", {"-W", "-f=" + std::string(kDpkgQueryFormat)});
  if (!installed) return std::unexpected(installed.error());
  if (!ToolRunner::Available("apt-get"))
    return exception::Fail("Apt is not available on this device: apt-get not found");
  auto arch = tools.Run("dpkg", {"--print-architecture"});
  if (!arch) return std::unexpected(arch.error());
  auto upgrade = tools.Run("apt-get", kSimulateUpgrade);
  if (!upgrade) return std::unexpected(upgrade.error());

  Report report;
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

}  // namespace assessment
