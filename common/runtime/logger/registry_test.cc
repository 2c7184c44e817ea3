/*
 * Tests the process-wide registry through Create, Update, GetViaName and Get. Most loggers are
 * built with a DISCARD destination, and a Recorder put in with SetWriter shows where their lines
 * go. Since registered loggers last for the whole process, each test uses a name no other test
 * uses.
 */
#include "common/runtime/logger/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/runtime/util/process_facts.h"

namespace logger {
namespace {

using ::testing::HasSubstr;

// Implements only util::Writer, which has no Close, and SetWriter accepts it.
class Recorder final : public util::Writer {
 public:
  exception::Status Write(std::string_view data) override {
    writes.emplace_back(data);
    return {};
  }
  std::vector<std::string> writes;
};

// Registered loggers live for the whole process, so each test uses its own names.
Config named(std::string name, LogLevel level = {}) {
  // DISCARD so no file is opened; the level is left unset unless one is given.
  Config c;
  c.Name = std::move(name);
  c.Destination = DISCARD;
  c.LogLevel = level;
  return c;
}

TEST(RegistryTest, DiscardLoggerExistsBeforeMain) {
  Log& discard = GetViaName("Discard-Logger");
  EXPECT_EQ(discard.config().Destination, DISCARD);
  // The Discard-Logger's level is unset and reads as INFO.
  EXPECT_EQ(discard.LogLevel(), INFO);
  EXPECT_EQ(discard.config().FileName, "");  // a discarding logger needs no file name
}

TEST(RegistryTest, CreateTwiceKeepsTheFirstLoggerAndReportsIt) {
  auto created = Create(named("registry-create", WARN));
  ASSERT_TRUE(created);
  Log& first = **created;
  Recorder out;
  first.SetWriter(out);

  Config again = named("registry-create", TRACE);
  // The file name of the rejected configuration is the one that appears in the error.
  again.FileName = "/tmp/other.log";
  auto second = Create(again);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(),
            "LoggerAlreadyInitialized for name :: registry-create and File :: /tmp/other.log");

  // Neither the configuration nor the output changed.
  EXPECT_EQ(first.LogLevel(), WARN);
  // Dropped because the first logger keeps its WARN threshold.
  first.Info("", "dropped");
  first.Warn("", "kept");
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_THAT(out.writes[0], HasSubstr("WARN   kept\n"));
  // GetViaName still returns the first logger, not a new one.
  EXPECT_EQ(&GetViaName("registry-create"), &first);
}

TEST(RegistryTest, UpdateReconfiguresInPlaceAndChoosesTheOutputAgain) {
  Config original = named("registry-update", INFO);
  original.ServiceName = "BEFORE";
  auto created = Create(original);
  ASSERT_TRUE(created);
  Recorder out;
  (*created)->SetWriter(out);

  Config changed = named("registry-update", TRACE);
  changed.ServiceName = "AFTER";
  auto updated = Update(changed);
  ASSERT_TRUE(updated);
  // Update changes the registered Log in place rather than replacing it, so existing pointers to
  // it stay valid.
  EXPECT_EQ(*updated, *created);
  Log& log = **updated;
  EXPECT_EQ(log.LogLevel(), TRACE);
  EXPECT_EQ(log.config().ServiceName, "AFTER");

  // Goes to the DISCARD output that Update chose again, so the old recorder gets nothing.
  log.Trace("", "to the new output");
  EXPECT_TRUE(out.writes.empty());
  Recorder after;
  log.SetWriter(after);
  log.Trace("", "traced");
  ASSERT_EQ(after.writes.size(), 1u);
  // After the service name comes a blank, and the empty transaction id adds a second one.
  EXPECT_THAT(after.writes[0], HasSubstr(" AFTER  "));
}

TEST(RegistryTest, UpdateOfAnUnknownNameCreatesIt) {
  auto updated = Update(named("registry-update-new", DEBUG));
  ASSERT_TRUE(updated);
  EXPECT_EQ(&GetViaName("registry-update-new"), *updated);
  EXPECT_EQ((*updated)->LogLevel(), DEBUG);
}

TEST(RegistryTest, EmptyNameIsTheProcessLoggerMadeOnFirstUse) {
  // The first call creates the process logger, and every later lookup must return that same
  // object.
  Log& byEmpty = GetViaName("");
  EXPECT_EQ(&GetViaName(""), &byEmpty);
  EXPECT_EQ(&Get(), &byEmpty);
  EXPECT_EQ(&GetViaName(util::ProcessName()), &byEmpty);
  // Made from an all-unset configuration; choosing its output stored the
  // effective values, except the level and the depth.
  const Config& c = byEmpty.config();
  // These are the effective values stored when the output was chosen; LogLevel stays unset and
  // CallDepth 0, while LogLevel() still reports INFO.
  EXPECT_EQ(c.Name, util::ProcessName());
  EXPECT_EQ(c.FileName, Config{}.fileName());
  EXPECT_EQ(c.Filler, "-");
  EXPECT_EQ(c.Destination, FILE);
  EXPECT_EQ(c.MaxSize, 20);
  EXPECT_EQ(c.MaxBackups, 5);
  EXPECT_EQ(c.MaxAge, 30);
  EXPECT_FALSE(c.LogLevel.IsSet());
  EXPECT_EQ(c.CallDepth, 0);
  EXPECT_EQ(byEmpty.LogLevel(), INFO);
}

TEST(RegistryDeathTest, UnknownNameEndsTheProcess) {
  // The process ends with the registry's message on stderr, which EXPECT_DEATH checks.
  EXPECT_DEATH(GetViaName("registry-missing"), "logger with Name: registry-missing does not exist");
}

}  // namespace
}  // namespace logger
