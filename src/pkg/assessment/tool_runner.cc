/*
 * Runs package-manager tools under LC_ALL=C and one shared deadline, and turns their failures into
 * readable texts. ToolTimeLimit gives the limit that the ToolRunner constructor fixes as an
 * absolute steady-clock deadline; every Run uses that same deadline, so successive runs share one
 * budget. FirstErrorLine picks the standard-error line quoted in failure texts.
 */
#include "src/pkg/assessment/tool_runner.h"

#include <utility>

#include "common/runtime/util/command.h"
#include "common/runtime/util/duration.h"
#include "common/runtime/util/text.h"
#include "src/pkg/assessment/tool_text.h"

namespace assessment {

namespace {

// Used when the configured scriptTimeout does not parse.
constexpr auto kDefaultTimeLimit = std::chrono::minutes(10);

// The runner hands children the plugin's own environment; `env` adds the
// locale without touching that environment while other threads run.
constexpr const char* kEnvProgram = "/usr/bin/env";

}  // namespace

std::chrono::nanoseconds ToolTimeLimit(const config::PatchingPluginConfig* cfg, logger::Log& logger,
                                       std::string_view transactionID) {
  // A null configuration is treated as an empty timeout text.
  auto parsed = util::ParseDuration(cfg ? cfg->ScriptTimeout : std::string());
  if (parsed) return *parsed;
  logger.Error(transactionID, parsed.error().message(), "Generate timeout failed.");
  return kDefaultTimeLimit;
}

// The deadline is fixed here, not at each Run, so each later run gets only what is left of limit_.
ToolRunner::ToolRunner(std::string manager, std::chrono::nanoseconds limit)
    : manager_(std::move(manager)), limit_(limit), deadline_(std::chrono::steady_clock::now() + limit) {}

bool ToolRunner::Available(std::string_view program) { return util::LookPath(program).has_value(); }

exception::Result<ToolOutput> ToolRunner::Run(std::string_view program, const std::vector<std::string>& args) const {
  // Resolved first so that a missing tool gives the text naming the manager, before env is started
  // at all.
  auto path = util::LookPath(program);
  if (!path)
    return exception::Fail(manager_ + " is not available on this device: " + std::string(program) + " not found");

  // env takes LC_ALL=C as an assignment for the child only, then the resolved path; the tool's own
  // arguments follow.
  util::CommandOptions options{.program = kEnvProgram, .args = {"LC_ALL=C", *path}};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.deadline = deadline_;
  util::CommandResult result = util::RunCommand(options);

  // Checked before result.error, so a run past the deadline reports the time limit even when it
  // also has an error.
  if (result.deadlineExceeded)
    return exception::Fail(std::string(program) + " did not finish within the time limit of " +
                           util::DurationString(limit_));
  if (result.error) {
    std::string why = FirstErrorLine(result.standardError);
    // Falls back to the runner's own error text when standard error has no non-blank line.
    if (why.empty()) why = result.error->message();
    return exception::Fail(std::string(program) + " failed: " + why);
  }
  return ToolOutput{std::move(result.standardOutput), std::move(result.standardError)};
}

std::string FirstErrorLine(std::string_view standardError) {
  std::string_view first;
  std::string_view found;
  (void)ForEachLine(standardError, [&](std::string_view line, std::size_t) -> exception::Status {
    line = util::TrimSpace(line);
    if (line.starts_with("E:") || line.starts_with("Error:") || line.starts_with("error:")) {
      found = line;
      return exception::Fail("found");
    }
    // Blank lines trim to empty and never become first: "\n warn\nE: x" gives "E: x", while "\n
    // warn\n" gives "warn".
    if (first.empty()) first = line;
    return {};
  });
  // The views point into standardError, so the chosen one is copied into a string.
  return std::string(found.empty() ? first : found);
}

}  // namespace assessment
