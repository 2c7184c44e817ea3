#pragma once

// Runs a package manager's query tools for an assessment: in the C locale, so
// that their output reads the same everywhere, and all against one deadline.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/exception/error.h"
#include "common/runtime/logger/log.h"
#include "src/config/config.h"

namespace assessment {

// The time limit for the whole assessment: the configuration's
// "scriptTimeout", or ten minutes (logged at error level) when it does not
// parse.
std::chrono::nanoseconds ToolTimeLimit(const config::PatchingPluginConfig* cfg, logger::Log& logger,
                                       std::string_view transactionID);

struct ToolOutput {
  std::string standardOutput;
  std::string standardError;
};

class ToolRunner {
 public:
  // `manager` names the package manager in failure texts ("Apt", "Dnf").
  // The deadline is `limit` from now.
  ToolRunner(std::string manager, std::chrono::nanoseconds limit);

  // Runs `program` (searched through PATH) with `args` and LC_ALL=C; its
  // process group is killed at the deadline. Failures, as texts:
  //   "Apt is not available on this device: dpkg-query not found"
  //   "dpkg-query did not finish within the time limit of 10m0s"
  //   "apt-get failed: E: <its first error line>" (the first "E:"/"Error:"
  //   line of standard error, else its first line, else the exit status).
  exception::Result<ToolOutput> Run(std::string_view program, const std::vector<std::string>& args) const;

  // Whether `program` can be found through PATH.
  static bool Available(std::string_view program);

 private:
  std::string manager_;
  std::chrono::nanoseconds limit_;
  std::chrono::steady_clock::time_point deadline_;
};

// The line of a tool's standard error that best says why it failed: the
// first line starting "E:", "Error:" or "error:", else the first non-blank
// line; empty when there is none.
std::string FirstErrorLine(std::string_view standardError);

}  // namespace assessment
