/*
 * Starts the plugin. Start fixes the log file path from argument 2 or the executable's folder,
 * creates the logger, and hands control to the app framework, which runs mainAction. mainAction
 * settles the config and log paths, loads the configuration, reconfigures the logger from it and
 * has handler::Server process the request. Start-up failures are written to standard output; after
 * the folder check Start returns 0 whatever happens.
 */
#include "src/startup.h"

#include "common/app/app.h"
#include "common/clar/service_init.h"
#include "common/pluginUtils/standard_io.h"
#include "common/runtime/logger/registry.h"
#include "common/runtime/util/format.h"
#include "common/runtime/util/path.h"
#include "src/config/config.h"
#include "src/handler/server.h"
#include "src/logger_setup.h"

namespace plugin {

namespace {

constexpr const char* kDefaultConfigFile = "patching_agent_plugin_cfg.json";
constexpr const char* kDefaultLogFile = "patching_agent_plugin.log";

// Start-up failures go to standard output, the channel the agent reads, as
// one line without a line feed.
void writeStartupFailure(const std::string& text) {
  (void)pluginUtils::StandardIOWriterImpl::GetWriter().Write(text);
}

exception::Status mainAction(const std::vector<std::string>& processArgs) {
  clar::ServiceInit& init = clar::ServiceInitFactoryImpl::GetServiceInit();
  std::string configDefault = kDefaultConfigFile;
  std::string logDefault = kDefaultLogFile;
  // Only with more than five arguments are arguments 1 and 2 taken as the default config and log
  // paths passed on below.
  if (processArgs.size() > 5) {
    configDefault = processArgs[1];
    logDefault = processArgs[2];
  }
  init.SetupOsArgs(configDefault, logDefault, processArgs, 1, 2);

  auto loaded = config::Load(init.GetConfigPath());
  if (!loaded) {
    writeStartupFailure(util::Sprintf("Error while reading config: %v", loaded.error().message()));
    return exception::Fail(loaded.error());
  }
  // The logger made in Start is reconfigured from the loaded configuration before the request is
  // served.
  if (auto st = updateLogger(**loaded); !st) {
    writeStartupFailure(util::Sprintf("Error while initializing a logger: %s", st.error().message()));
    return st;
  }
  handler::Server(*loaded, logger::Get()).Process();
  return {};
}

}  // namespace

int Start(const std::vector<std::string>& args) {
  const std::string argv0 = args.empty() ? std::string() : args[0];
  auto executableDir = util::Abs(util::Dir(argv0));
  if (!executableDir) {
    logger::Get().Fatal("patching-plugin", "", "PATCHINGFilePathError: Retrieval of absolute file path failed for %s; Error: %v",
                        argv0, executableDir.error());
    return 1;
  }
  // Argument 2, when given, is the log file; otherwise the default name in the executable's
  // folder.
  SetLogFilePath(args.size() > 2 ? args[2] : util::Join({*executableDir, kDefaultLogFile}));

  if (auto st = createLogger(); !st) {
    writeStartupFailure(util::Sprintf("Error while initializing a logger: %s", st.error().message()));
    // Returns 0 although the logger failed, so only the folder failure yields a non-zero status.
    return 0;
  }
  // The lambda ignores the framework's arguments and hands the full process arguments, argument 0
  // included, to mainAction.
  auto result = app::Create([&args](const std::vector<std::string>&) { return mainAction(args); }, args);
  if (!result) logger::Get().Error("", result.error().message(), "Unable to process Request");
  return 0;
}

}  // namespace plugin
