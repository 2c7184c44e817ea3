#pragma once

#include <string>
#include <string_view>

#include "src/pkg/assessment/tool_assessment.h"

namespace assessment {

// Fedora, RHEL and their rebuilds: the installed packages from the rpm
// database, the pending upgrades and which of them are security advisories
// from dnf's cached metadata (cache-only: no download, no lock), the
// architecture from rpm. Without cached metadata for every repository the
// record lists the installed packages only, with isDataUpdated false.
// Nothing on the system changes unless the cache is refreshed (dnf makecache)
// first. Fails when a tool is missing, fails, runs past the time limit, or
// prints what cannot be read.
class DnfAssessment final : public ToolAssessment {
 public:
  // `packageManager` is "Dnf" or "Yum".
  DnfAssessment(config::ConfigRef cfg, logger::Log& logger, std::string packageManager, bool refreshPackageLists);

 private:
  std::string_view refreshCommand() const override { return "dnf makecache"; }
  std::string_view queryCommands() const override { return "rpm -qa, dnf -C repoquery --upgrades"; }
  exception::Status refresh(const ToolRunner& tools) const override;
  exception::Result<Report> query(const ToolRunner& tools) const override;
};

}  // namespace assessment
