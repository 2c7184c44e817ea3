#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/exception/error.h"
#include "common/runtime/logger/log.h"
#include "src/config/config.h"
#include "src/pkg/assessment/package.h"
#include "src/pkg/assessment/strategy.h"
#include "src/pkg/assessment/tool_runner.h"

namespace assessment {

// The course that every strategy asking a package manager's own tools
// follows: the logged-in user, one deadline for every tool, the optional
// refresh of the package lists, the queries, and the record. A strategy
// supplies the refresh and the queries.
class ToolAssessment : public Strategy {
 public:
  // A record with status "SUCCESS", or the first failure of the queries. A
  // failed refresh is logged and noted in the record's error only.
  InstalledPackages GetInstalledPackages(std::string_view transactionID, const util::Time& timestamp) final;

 protected:
  // What the queries found.
  struct Report {
    std::vector<Package> packages;
    std::string architecture;
    bool updatesKnown = true;  // the record's isDataUpdated
    std::string note;          // logged at info level when not empty
  };

  // `logger` must outlive the strategy. `packageManager` is written to the
  // record as asked.
  ToolAssessment(config::ConfigRef cfg, logger::Log& logger, std::string packageManager, bool refreshPackageLists);

  const std::string& packageManager() const { return packageManager_; }

 private:
  // The commands, for the log lines: "apt-get update", "dpkg-query, ...".
  virtual std::string_view refreshCommand() const = 0;
  virtual std::string_view queryCommands() const = 0;
  virtual exception::Status refresh(const ToolRunner& tools) const = 0;
  virtual exception::Result<Report> query(const ToolRunner& tools) const = 0;

  config::ConfigRef cfg_;
  logger::Log* logger_;
  std::string packageManager_;
  bool refreshPackageLists_;
};

}  // namespace assessment
