#pragma once

#include <string>
#include <string_view>

#include "common/runtime/logger/log.h"
#include "src/config/config.h"
#include "src/pkg/assessment/strategy.h"

namespace assessment {

// Debian and Ubuntu: the installed packages from the dpkg database
// (dpkg-query), the pending upgrades from a simulated full upgrade on apt's
// package lists (apt-get -s, without apt's lock), the architecture from dpkg.
// Both tools honour DPKG_ADMINDIR and APT_CONFIG. Nothing on the system
// changes unless the package lists are refreshed (apt-get update) first.
class AptAssessment final : public Strategy {
 public:
  // `logger` must outlive the strategy. `packageManager` is written to the
  // record as asked.
  AptAssessment(config::ConfigRef cfg, logger::Log& logger, std::string packageManager, bool refreshPackageLists);

  // A record with status "SUCCESS", or the first failure: a tool missing,
  // failing, running past the time limit, or printing what cannot be read.
  // A failed refresh is logged and noted in the record's error only.
  InstalledPackages GetInstalledPackages(std::string_view transactionID, const util::Time& timestamp) override;

 private:
  config::ConfigRef cfg_;
  logger::Log* logger_;
  std::string packageManager_;
  bool refreshPackageLists_;
};

}  // namespace assessment
