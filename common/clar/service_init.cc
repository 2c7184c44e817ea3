/*
 * Fills in a service's start-up paths from its argument list. Each SetupOsArgs call resets the
 * configuration and log paths to the given defaults, overrides them from the chosen argument
 * positions, then takes the executable directory from args[0]. GetServiceInit hands out one shared
 * instance.
 */
#include "common/clar/service_init.h"

#include "common/runtime/util/path.h"

namespace clar {
namespace {

bool hasArgument(const std::vector<std::string>& args, int index) {
  // A negative index is refused before the cast, which would otherwise turn -1 into a huge size.
  return index >= 0 && static_cast<std::size_t>(index) < args.size() && !args[index].empty();
}

}  // namespace

void serviceInit::SetupOsArgs(const std::string& configDefault, const std::string& logDefault,
                              const std::vector<std::string>& args, int configIndex, int logIndex) {
  configFilePath = configDefault;
  logFilePath = logDefault;
  this->configIndex = configIndex;
  this->logIndex = logIndex;
  setupConfigFile(args);
  setupLogFile(args);
  // An empty or missing args[0] keeps whatever executable path an earlier call set, because that
  // path is not reset.
  setupExecutablePath(args);
}

void serviceInit::setupConfigFile(const std::vector<std::string>& args) {
  if (hasArgument(args, configIndex)) configFilePath = args[configIndex];
}

void serviceInit::setupLogFile(const std::vector<std::string>& args) {
  if (hasArgument(args, logIndex)) logFilePath = args[logIndex];
}

void serviceInit::setupExecutablePath(const std::vector<std::string>& args) {
  if (hasArgument(args, 0)) executablePath = util::Dir(args[0]);
}

std::unique_ptr<ServiceInit> newServiceInit() { return std::make_unique<serviceInit>(); }

ServiceInit& ServiceInitFactoryImpl::GetServiceInit() {
  static const std::unique_ptr<ServiceInit> instance = newServiceInit();
  return *instance;
}

}  // namespace clar
