/*
 * Tests ManageConfigFile and ManageFolderPermission, each test in a fresh working directory. The
 * config-file tests check that replacement happens in the first existing candidate and that mode,
 * owner and links are kept. They also check that no temporary file is left, that non-regular files
 * are refused with a named error, and that a write failing part-way leaves the original. The
 * folder tests map encoded mode values to permission bits.
 */
#include "src/model/builtin_update.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "src/handler/task_test_support.h"

namespace model {
namespace {

using handler::testing::ReadText;
using handler::testing::WriteText;

class BuiltInUpdateModelTest : public handler::testing::InWorkDir {};

// lstat, not stat, so a link reports its own type; the link test relies on this to see links stay
// links.
mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// Entry names without "." and ".."; an unopenable folder gives an empty set. Used to show that no
// temporary file is left behind.
std::set<std::string> entriesOf(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

TEST_F(BuiltInUpdateModelTest, ReplacesEveryOccurrenceAndKeepsPermissions) {
  struct Case {
    const char* name;
    std::string original, find, replace, expected;
  };
  // In "aaaaa", matches of "aa" are taken at 0 and 2, leaving the last "a": "bba". With an empty
  // find, "ñ" (2 bytes) and the emoji (4 bytes) each get one separator. The invalid bytes FF, C3,
  // C0, 80 and the surrogate and truncated sequences get one each.
  const Case cases[] = {
      {"three occurrences", "a=1\nb=1\nc=1\n", "=1", "=2", "a=2\nb=2\nc=2\n"},
      {"occurrences do not overlap", "aaaaa", "aa", "b", "bba"},
      {"replaced text is not searched again", "ab", "a", "aa", "aab"},
      {"removal", "keep drop keep", " drop", "", "keep keep"},
      {"no occurrence rewrites unchanged", "nothing here\n", "absent", "x", "nothing here\n"},
      {"empty file", "", "a", "b", ""},
      {"empty find before every character", "a\xC3\xB1\xF0\x9F\x98\x80", "", "-", "-a-\xC3\xB1-\xF0\x9F\x98\x80-"},
      {"empty find in empty file", "", "", "-", "-"},
      {"empty find counts each invalid byte", "\xFF\xC3z\xC0\x80", "", "|", "|\xFF|\xC3|z|\xC0|\x80|"},
      {"empty find splits surrogates and truncated sequences", "\xED\xA0\x80\xF0\x9F\x98", "", ".",
       ".\xED.\xA0.\x80.\xF0.\x9F.\x98."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // WriteText also calls chmod, so 0640 holds whatever the umask.
    WriteText("app.conf", c.original, 0640);
    auto st = ManageConfigFile({{"app.conf"}, c.find, c.replace});
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(ReadText("app.conf"), c.expected);
    EXPECT_EQ(modeOf("app.conf") & 07777, 0640u);
    EXPECT_EQ(entriesOf("."), std::set<std::string>{"app.conf"}) << "no temporary file may stay";
  }
}

TEST_F(BuiltInUpdateModelTest, EditsOnlyTheFirstExistingCandidate) {
  ASSERT_EQ(::mkdir("etc", 0755), 0);
  ASSERT_EQ(::mkdir("etc/sub", 0755), 0);
  WriteText("etc/second.conf", "port=1\n");
  WriteText("etc/third.conf", "port=1\n");
  // The second candidate goes through "sub/.." and so exists; the third is left alone although it
  // exists too.
  auto st = ManageConfigFile({{"missing.conf", "etc/sub/../second.conf", "etc/third.conf"}, "1", "2"});
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(ReadText("etc/second.conf"), "port=2\n");
  EXPECT_EQ(ReadText("etc/third.conf"), "port=1\n");
}

TEST_F(BuiltInUpdateModelTest, EditsTheTargetOfALinkAndKeepsTheLink) {
  ASSERT_EQ(::mkdir("real", 0755), 0);
  WriteText("real/app.conf", "mode=old\n", 0600);
  // A two-link chain: app.conf to real/alias.conf, whose relative target resolves inside real to
  // real/app.conf.
  ASSERT_EQ(::symlink("app.conf", "real/alias.conf"), 0);   // relative to its own folder
  ASSERT_EQ(::symlink("real/alias.conf", "app.conf"), 0);   // a chain of two
  auto st = ManageConfigFile({{"app.conf"}, "old", "new"});
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_TRUE(S_ISLNK(modeOf("app.conf")));
  EXPECT_TRUE(S_ISLNK(modeOf("real/alias.conf")));
  EXPECT_EQ(ReadText("real/app.conf"), "mode=new\n");
  EXPECT_EQ(modeOf("real/app.conf") & 07777, 0600u);
  // Only the two original names remain in the target's folder, so no temporary file stays there.
  EXPECT_EQ(entriesOf("real"), (std::set<std::string>{"alias.conf", "app.conf"}));
}

TEST_F(BuiltInUpdateModelTest, KeepsOwnerGroupAndSpecialBits) {
  // Changing a file's owner to another user needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  WriteText("owned.conf", "a\n");
  ASSERT_EQ(::chown("owned.conf", 1234, 5678), 0);
  // 06754 adds set-user-ID and set-group-ID to rwxr-xr--.
  ASSERT_EQ(::chmod("owned.conf", 06754), 0);
  auto st = ManageConfigFile({{"owned.conf"}, "a", "b"});
  ASSERT_TRUE(st) << st.error().message();
  struct stat after;
  ASSERT_EQ(::stat("owned.conf", &after), 0);
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_gid, 5678u);
  EXPECT_EQ(after.st_mode & 07777, 06754u);
  EXPECT_EQ(ReadText("owned.conf"), "b\n");
}

TEST_F(BuiltInUpdateModelTest, ReportsWhenNothingCanBeEdited) {
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string error;
  };
  // The folder exists, so it is chosen and "a.conf" is never tried; the failure comes from reading
  // it.
  const Case cases[] = {
      {"empty list", {}, "files dows not exist"},
      {"no candidate exists", {"a.conf", "b/c.conf"}, "files dows not exist"},
      {"dangling link", {"dangling"}, "files dows not exist"},
      {"a folder is chosen and cannot be read", {"folder", "a.conf"}, "read folder: is a directory"},
      // Neither may hold the task: a FIFO without a writer, a device without end.
      {"a FIFO", {"fifo"}, "read fifo: not a regular file"},
      {"a device", {"/dev/zero"}, "read /dev/zero: not a regular file"},
  };
  // The link's target does not exist, so the candidate counts as missing.
  ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = ManageConfigFile({c.files, "a", "b"});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.error);
  }
  // Failed attempts create nothing in the directory or the folder.
  EXPECT_EQ(entriesOf("."), (std::set<std::string>{"dangling", "fifo", "folder"}));
  EXPECT_TRUE(entriesOf("folder").empty());
}

// A write that fails part-way (the file size limit) must leave the original as
// it was: a truncated configuration file could stop the device's service.
TEST_F(BuiltInUpdateModelTest, FailedWriteLeavesTheOriginalIntact) {
  std::string original;
  for (int i = 0; i < 100; ++i) original += "value=x\n";
  WriteText("big.conf", original, 0644);

  // The file size limit is set only in the child, so the test process keeps writing freely. The
  // exit code reports the result: 0 is the expected write error, 10 a success, 11 any other error.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Each 8-byte line "value=x\n" grows to 107 bytes, so the new text of 10,700 bytes passes the
    // 4096-byte limit.
    auto st = ManageConfigFile({{"big.conf"}, "x", std::string(100, 'y')});
    ::_exit(st ? 10 : st.error().message().starts_with("write big.conf: ") ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the write succeeded; 11: another error";
  EXPECT_EQ(ReadText("big.conf"), original);
  EXPECT_EQ(modeOf("big.conf") & 07777, 0644u);
  EXPECT_EQ(entriesOf("."), std::set<std::string>{"big.conf"});
}

TEST_F(BuiltInUpdateModelTest, SetsFolderPermissionsFromTheEncodedMode) {
  struct Case {
    const char* name;
    std::uint32_t mode;
    mode_t expected;
  };
  // 493 is 0755 in decimal. 512 is octal 01000, bit 9, which maps to nothing, so the result is 0.
  // All bits set gives 07777.
  const Case cases[] = {
      {"rwxr-xr-x", 493, 0755},
      {"with set-user-ID", 493 + (1u << 23), 04755},
      {"with set-group-ID", 493 + (1u << 22), 02755},
      {"with sticky bit", 493 + (1u << 20), 01755},
      {"no permission bits", 512, 0},
      {"every bit", 0xFFFFFFFFu, 07777},
  };
  // One folder takes every case in turn; each call sets the full mode, so an earlier case does not
  // carry over.
  ASSERT_EQ(::mkdir("dir", 0700), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = ManageFolderPermission("dir", c.mode);
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(modeOf("dir") & 07777, c.expected);
  }
}

TEST_F(BuiltInUpdateModelTest, FolderPermissionFollowsLinksAndReportsMissingFolders) {
  ASSERT_EQ(::mkdir("target", 0700), 0);
  ASSERT_EQ(::symlink("target", "link"), 0);
  // The link is followed, so the target's mode changes.
  ASSERT_TRUE(ManageFolderPermission("link", 493));
  EXPECT_EQ(modeOf("target") & 07777, 0755u);

  auto st = ManageFolderPermission("missing", 493);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "stat missing: no such file or directory");
}

}  // namespace
}  // namespace model
