#pragma once

#include <string_view>
#include <utility>

#include "common/runtime/logger/log.h"
#include "src/config/config.h"
#include "src/pkg/assessment/strategy.h"

namespace assessment {

// Winget does not exist on Linux devices: the strategy logs that no data is
// expected and reports nothing, without error.
class WingetAssessment final : public Strategy {
 public:
  // `logger` must outlive the strategy.
  WingetAssessment(config::ConfigRef cfg, logger::Log& logger) : cfg(std::move(cfg)), logger(&logger) {}

  InstalledPackages GetInstalledPackages(std::string_view transactionID, const util::Time& timestamp) override;

 private:
  config::ConfigRef cfg;
  logger::Log* logger;
};

WingetAssessment NewWingetAssessment(config::ConfigRef cfg, logger::Log& logger);

}  // namespace assessment
