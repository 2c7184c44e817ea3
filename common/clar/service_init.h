#pragma once

// The paths a service takes from its command line: the configuration file
// and the log file at given argument positions, and the executable's folder.

#include <memory>
#include <string>
#include <vector>

namespace clar {

class ServiceInit {
 public:
  virtual ~ServiceInit() = default;

  virtual std::string GetConfigPath() const = 0;
  // The directory part of argument 0 as invoked (not made absolute).
  virtual std::string GetExecutablePath() const = 0;
  virtual std::string GetLogFilePath() const = 0;
  // Takes the two defaults, then the argument at `configIndex` as the
  // configuration path and the one at `logIndex` as the log path when that
  // position exists and the argument is not empty. A negative position
  // counts as absent. The executable path becomes the directory part of
  // args[0] when args[0] is present and not empty.
  virtual void SetupOsArgs(const std::string& configDefault, const std::string& logDefault,
                           const std::vector<std::string>& args, int configIndex, int logIndex) = 0;
};

class serviceInit final : public ServiceInit {
 public:
  std::string GetConfigPath() const override { return configFilePath; }
  std::string GetExecutablePath() const override { return executablePath; }
  std::string GetLogFilePath() const override { return logFilePath; }
  void SetupOsArgs(const std::string& configDefault, const std::string& logDefault,
                   const std::vector<std::string>& args, int configIndex, int logIndex) override;

 private:
  void setupConfigFile(const std::vector<std::string>& args);
  void setupLogFile(const std::vector<std::string>& args);
  void setupExecutablePath(const std::vector<std::string>& args);

  std::string configFilePath;
  int configIndex = 0;
  std::string logFilePath;
  int logIndex = 0;
  std::string executablePath;
};

// A fresh serviceInit: all paths empty, positions zero.
std::unique_ptr<ServiceInit> newServiceInit();

class ServiceInitFactoryImpl {
 public:
  // The process's one ServiceInit, made on the first call. Creation is
  // thread-safe; SetupOsArgs is meant for start-up, before other threads
  // read the paths.
  static ServiceInit& GetServiceInit();
};

}  // namespace clar
