/*
 * Each test lays out files in a fresh folder and builds a RotatingFileWriter with the limits under
 * test. Its first write makes it run a clean-up pass, and the test waits for that pass before
 * comparing the sorted listing of the folder. CleanUpDue is instead called directly with a policy
 * built on the same folder and the fixture's fixed clock. Backup names are made from the stem
 * "service", a stamp and ".log", sometimes followed by ".gz".
 */
#include "common/runtime/logger/log_cleanup.h"

#include "common/runtime/logger/rotating_test_support.h"

namespace logger {
namespace {

using namespace rotating_test;

// Backups are laid out before the writer opens the file; opening runs a pass.
class CleanUpTest : public RotatingWriterTest {
 protected:
  // For example, Backup("2024-05-06T07-08-09.010", ".gz") gives
  // "service-2024-05-06T07-08-09.010.log.gz", a backup of dir_/service.log.
  static std::string Backup(const std::string& stamp, const std::string& suffix = "") {
    return "service-" + stamp + ".log" + suffix;
  }

  // The write both creates service.log, so it appears in every returned listing, and lets the pass
  // run; waiting first keeps the listing from racing the background thread.
  std::vector<std::string> RunPass(int maxBackups, int maxAgeDays, bool compress) {
    RotatingOptions options = Options();
    options.maxBackups = maxBackups;
    options.maxAgeDays = maxAgeDays;
    options.compress = compress;
    RotatingFileWriter writer(options);
    EXPECT_TRUE(writer.Write("opened\n"));
    writer.WaitForCleanUp();
    return List(dir_);
  }
};

// b1 is present both plain and as .gz yet counts as one backup, so with two backups and maxBackups
// 1 the older b2 goes, and b1 is compressed again.
TEST_F(CleanUpTest, CountsABackupAndItsGzipOnce) {
  const std::string b1 = Backup("2024-05-06T07-08-09.010"), b2 = Backup("2024-05-05T07-08-09.010");
  WriteFile(dir_ / b1, "newest\n");
  WriteFile(dir_ / (b1 + ".gz"), "stale gzip");
  WriteFile(dir_ / (b2 + ".gz"), "older");

  EXPECT_EQ(RunPass(1, 0, true), (std::vector<std::string>{b1 + ".gz", "service.log"}));
  // The .gz holds the plain file's text, not "stale gzip", so the existing .gz was replaced from
  // the plain backup.
  EXPECT_EQ(Gunzip(dir_ / (b1 + ".gz")), "newest\n");
}

TEST_F(CleanUpTest, RetentionByCountAndAge) {
  // now_ is 2024-05-06T07:08:09.010; two days earlier is the age limit.
  const std::string atLimit = Backup("2024-05-04T07-08-09.010");
  // One millisecond older than atLimit, so only this one is past the two-day limit, while atLimit,
  // exactly at it, stays.
  const std::string pastLimit = Backup("2024-05-04T07-08-09.009");
  const std::string recent = Backup("2024-05-06T07-00-00.000");
  const std::string middle = Backup("2024-05-05T00-00-00.000", ".gz");
  struct Case {
    std::string name;
    int maxBackups, maxAgeDays;
    std::vector<std::string> left;
  };
  // "count then age": maxBackups 3 keeps recent, middle and atLimit and drops pastLimit; a one-day
  // limit (2024-05-05T07:08:09.010) then drops middle and atLimit, leaving recent.
  const Case cases[] = {
      {"no limits keep all", 0, 0, {pastLimit, atLimit, middle, recent, "service.log"}},
      {"count keeps the newest", 2, 0, {middle, recent, "service.log"}},
      {"count above the number of backups", 5, 0, {pastLimit, atLimit, middle, recent, "service.log"}},
      {"age removes only the older than the limit", 0, 2, {atLimit, middle, recent, "service.log"}},
      {"count then age", 3, 1, {recent, "service.log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The files are written again for each case, because the previous case removed everything.
    for (const auto& name : {atLimit, pastLimit, recent, middle}) WriteFile(dir_ / name, name);
    std::vector<std::string> want = c.left;
    std::sort(want.begin(), want.end());
    // Compression is off, so kept names stay as written; middle's ".gz" still makes it a backup
    // and it is counted and aged like the rest.
    EXPECT_EQ(RunPass(c.maxBackups, c.maxAgeDays, false), want);
    // This also removes service.log, so each case starts from an empty folder.
    for (const auto& name : List(dir_)) fs::remove(dir_ / name);
  }
}

// None of these names parses as a backup, so even with maxBackups 1 and a one-day age limit they
// are neither removed nor compressed.
TEST_F(CleanUpTest, LeavesAloneWhatIsNoBackup) {
  const std::vector<std::string> others = {
      "service-old.log",
      "service.log.bak",
      "service-2024-13-01T00-00-00.000.log",      // no such month
      "service-2024-05-01T00-00-00.01.log",       // two-digit milliseconds
      "service-2024-05-01T00-00-00.000.txt",      // other extension
      "service-2024-05-01T00-00-00.000.log.zip",
      "other-2024-05-01T00-00-00.000.log",
      "service2024-05-01T00-00-00.000.log",
  };
  for (const auto& name : others) WriteFile(dir_ / name, "keep");
  // A directory with a backup's name and an old stamp survives, while the file dated 2024-05-02 is
  // removed for its age.
  fs::create_directory(dir_ / Backup("2024-05-01T00-00-00.000"));
  WriteFile(dir_ / Backup("2024-05-02T00-00-00.000"), "old backup");

  std::vector<std::string> want = others;
  want.push_back(Backup("2024-05-01T00-00-00.000"));
  want.push_back("service.log");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(RunPass(1, 1, true), want);
  // Their contents are checked too, so a name that was rewritten in place would also fail.
  for (const auto& name : others) EXPECT_EQ(ReadFile(dir_ / name), "keep") << name;
}

// Several plugin processes share one log file.

TEST_F(CleanUpTest, LeftoverTemporaryIsRemovedAndItsBackupCompressedAgain) {
  // A .gz.tmp next to its plain backup is what a pass cut short leaves behind.
  const std::string backup = Backup("2024-05-06T07-00-00.000");
  WriteFile(dir_ / backup, "cut short\n");
  WriteFile(dir_ / (backup + ".gz.tmp"), "half a gzip");

  // The temporary is gone, and the backup is compressed afresh from the plain file, as the Gunzip
  // check shows, rather than from "half a gzip".
  EXPECT_EQ(RunPass(5, 0, true), (std::vector<std::string>{backup + ".gz", "service.log"}));
  EXPECT_EQ(Gunzip(dir_ / (backup + ".gz")), "cut short\n");
}

// Opening the log starts the clean-up thread only when a pass has work.
TEST_F(CleanUpTest, DueOnlyWithWorkToDo) {
  // The cases flip one condition at a time; for example, two compressed backups are not due under
  // maxBackups 2 but are due under maxBackups 1.
  const std::string older = Backup("2024-05-05T00-00-00.000"), newer = Backup("2024-05-06T00-00-00.000");
  struct Case {
    std::string name;
    std::vector<std::string> files;
    int maxBackups, maxAgeDays;
    bool compress;
    bool due;
  };
  const Case cases[] = {
      {"no backups", {"service.log", "other.log"}, 1, 30, true, false},
      {"compressed backups within the limits", {newer + ".gz", older + ".gz"}, 2, 30, true, false},
      {"a plain backup to compress", {newer}, 2, 30, true, true},
      {"a plain backup kept plain", {newer}, 2, 30, false, false},
      {"one backup over the count", {newer + ".gz", older + ".gz"}, 1, 30, true, true},
      {"a backup over the age", {older + ".gz"}, 5, 1, true, true},
      {"a leftover temporary", {newer + ".gz", newer + ".gz.tmp"}, 2, 30, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& name : c.files) WriteFile(dir_ / name, "x");
    // The fields follow CleanUpPolicy's order: activePath, maxBackups, maxAgeDays, compress.
    CleanUpPolicy policy{(dir_ / "service.log").string(), c.maxBackups, c.maxAgeDays, c.compress};
    // Uses the same fixed time as the writer tests, so the age cases do not depend on the real
    // date.
    EXPECT_EQ(CleanUpDue(policy, *now_), c.due);
    for (const auto& name : List(dir_)) fs::remove(dir_ / name);
  }
}

}  // namespace
}  // namespace logger
