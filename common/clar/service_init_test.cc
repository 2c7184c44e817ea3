/*
 * Checks SetupOsArgs row by row against expected paths. It also checks that a second setup
 * restarts from its own defaults and that GetServiceInit returns one shared instance. Each row
 * gives the defaults, the arguments, the two positions and the three expected paths.
 */
#include "common/clar/service_init.h"

#include <gtest/gtest.h>

namespace clar {
namespace {

constexpr const char* kConfig = "patching_agent_plugin_cfg.json";
constexpr const char* kLog = "patching_agent_plugin.log";

TEST(ServiceInit, PathsFromArgumentPositions) {
  struct Case {
    std::string name;
    std::string configDefault, logDefault;
    std::vector<std::string> args;
    int configIndex, logIndex;
    std::string config, log, executable;
  };
  // The expected executable path is what util::Dir makes of args[0]. That is "." for a bare name
  // and "" when args[0] is empty or absent. Otherwise the path is cleaned, so "a//b/../c/./plugin"
  // gives "a/c".
  const Case cases[] = {
      {"both given", kConfig, kLog, {"/opt/p/bin/plugin", "cfg.json", "out.log"}, 1, 2, "cfg.json", "out.log", "/opt/p/bin"},
      {"only a configuration", kConfig, kLog, {"bin/plugin", "cfg.json"}, 1, 2, "cfg.json", kLog, "bin"},
      {"no arguments", kConfig, kLog, {"plugin"}, 1, 2, kConfig, kLog, "."},
      {"empty arguments keep the defaults", kConfig, kLog, {"./plugin", "", ""}, 1, 2, kConfig, kLog, "."},
      {"positions past the end", kConfig, kLog, {"/plugin", "a", "b"}, 3, 7, kConfig, kLog, "/"},
      {"negative positions", kConfig, kLog, {"/plugin", "a", "b"}, -1, -2, kConfig, kLog, "/"},
      {"other positions", kConfig, kLog, {"p", "a", "b", "c"}, 3, 1, "c", "a", "."},
      {"six arguments, empty first", "", "x.log", {"p", "", "x.log", "a", "b", "c"}, 1, 2, "", "x.log", "."},
      {"empty list", kConfig, kLog, {}, 1, 2, kConfig, kLog, ""},
      {"empty argument 0", kConfig, kLog, {"", "cfg.json"}, 1, 2, "cfg.json", kLog, ""},
      {"directory is cleaned", kConfig, kLog, {"a//b/../c/./plugin"}, 1, 2, kConfig, kLog, "a/c"},
      {"parent directory", kConfig, kLog, {"../plugin"}, 1, 2, kConfig, kLog, ".."},
      {"above the root", kConfig, kLog, {"/../x/../../plugin"}, 1, 2, kConfig, kLog, "/"},
      {"trailing slash", kConfig, kLog, {"bin/tool/"}, 1, 2, kConfig, kLog, "bin/tool"},
      {"slashes only", kConfig, kLog, {"//"}, 1, 2, kConfig, kLog, "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object per row, so no path carries over from the previous case.
    serviceInit init;
    init.SetupOsArgs(c.configDefault, c.logDefault, c.args, c.configIndex, c.logIndex);
    EXPECT_EQ(init.GetConfigPath(), c.config);
    EXPECT_EQ(init.GetLogFilePath(), c.log);
    EXPECT_EQ(init.GetExecutablePath(), c.executable);
  }
}

TEST(ServiceInit, SetupAgainStartsFromTheNewDefaults) {
  serviceInit init;
  init.SetupOsArgs(kConfig, kLog, {"bin/plugin", "cfg.json", "out.log"}, 1, 2);
  // Both arguments are empty, so the paths fall back to the new defaults rather than the earlier
  // overrides.
  init.SetupOsArgs("other.json", "other.log", {"", ""}, 1, 2);
  EXPECT_EQ(init.GetConfigPath(), "other.json");
  EXPECT_EQ(init.GetLogFilePath(), "other.log");
  EXPECT_EQ(init.GetExecutablePath(), "bin");  // an empty argument 0 leaves it
}

TEST(ServiceInit, OneProcessWideInstanceThatStartsEmpty) {
  auto fresh = newServiceInit();
  EXPECT_EQ(fresh->GetConfigPath(), "");
  EXPECT_EQ(fresh->GetLogFilePath(), "");
  EXPECT_EQ(fresh->GetExecutablePath(), "");

  // The factory instance is process-wide, so this setup stays visible to any later test in the
  // same process.
  ServiceInit& first = ServiceInitFactoryImpl::GetServiceInit();
  first.SetupOsArgs(kConfig, kLog, {"bin/plugin", "cfg.json"}, 1, 2);
  ServiceInit& second = ServiceInitFactoryImpl::GetServiceInit();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.GetConfigPath(), "cfg.json");
}

}  // namespace
}  // namespace clar
