#pragma once

#include <string>
#include <string_view>

#include "common/runtime/logger/log.h"
#include "src/config/config.h"
#include "src/pkg/assessment/strategy.h"

namespace assessment {

// Fedora, RHEL and their rebuilds: the installed packages from the rpm
// database, the pending upgrades and which of them are security advisories
// from dnf's cached metadata (cache-only: no download, no lock), the
// architecture from rpm. Without cached metadata for every repository the
// record lists the installed packages only, with isDataUpdated false.
// Nothing on the system changes unless the cache is refreshed (dnf makecache)
// first.
class DnfAssessment final : public Strategy {
 public:
  // `logger` must outlive the strategy. `packageManager` ("Dnf" or "Yum") is
  // written to the record as asked.
  DnfAssessment(config::ConfigRef cfg, logger::Log& logger, std::string packageManager, bool refreshPackageLists);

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
