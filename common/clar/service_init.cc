#include "common/clar/service_init.h"

#include <string_view>

namespace clar {
namespace {

// Lexical clean-up of a slash-separated path: repeated slashes, "." elements
// and ".." elements that follow a name are removed; ".." at the root is
// dropped; an empty result is ".".
std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (rooted) continue;
    }
    kept.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

// Everything before the last slash, cleaned: "bin/app" -> "bin", "app" -> ".",
// "/app" -> "/".
std::string dirOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return cleanPath(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

bool hasArgument(const std::vector<std::string>& args, int index) {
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
  setupExecutablePath(args);
}

void serviceInit::setupConfigFile(const std::vector<std::string>& args) {
  if (hasArgument(args, configIndex)) configFilePath = args[configIndex];
}

void serviceInit::setupLogFile(const std::vector<std::string>& args) {
  if (hasArgument(args, logIndex)) logFilePath = args[logIndex];
}

void serviceInit::setupExecutablePath(const std::vector<std::string>& args) {
  if (hasArgument(args, 0)) executablePath = dirOf(args[0]);
}

std::unique_ptr<ServiceInit> newServiceInit() { return std::make_unique<serviceInit>(); }

ServiceInit& ServiceInitFactoryImpl::GetServiceInit() {
  static const std::unique_ptr<ServiceInit> instance = newServiceInit();
  return *instance;
}

}  // namespace clar
