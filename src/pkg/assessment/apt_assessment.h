#pragma once

#include <string>
#include <string_view>

#include "src/pkg/assessment/tool_assessment.h"

namespace assessment {

// Debian and Ubuntu: the installed packages from the dpkg database
// (dpkg-query), the pending upgrades from a simulated full upgrade on apt's
// package lists (apt-get -s, without apt's lock), the architecture from dpkg.
// Both tools honour DPKG_ADMINDIR and APT_CONFIG. Nothing on the system
// changes unless the package lists are refreshed (apt-get update) first.
// Fails when a tool is missing, fails, runs past the time limit, or prints
// what cannot be read.
class AptAssessment final : public ToolAssessment {
 public:
  AptAssessment(config::ConfigRef cfg, logger::Log& logger, std::string packageManager, bool refreshPackageLists);

 private:
  std::string_view refreshCommand() const override { return "apt-get update"; }
  std::string_view queryCommands() const override { return "dpkg-query, apt-get -s dist-upgrade"; }
  exception::Status refresh(const ToolRunner& tools) const override;
  exception::Result<Report> query(const ToolRunner& tools) const override;
};

}  // namespace assessment
