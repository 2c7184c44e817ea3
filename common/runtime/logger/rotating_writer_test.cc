/*
 * Exercises RotatingFileWriter on files in the fixture's directory dir_: backup naming, the size
 * rule at opening and once open, refused writes, a nearly full file system, lazy opening,
 * inherited mode and owner, gzip compression, and several processes sharing one file. Most tests
 * force a rotation on opening by writing a line sized so that it, plus the bytes already present,
 * reaches kLimit. Results are checked by reading the directory back through List, ReadFile and
 * Gunzip. Tests that need root skip themselves when not run as root.
 */
#include "common/runtime/logger/rotating_writer.h"

#include "common/runtime/logger/rotating_test_support.h"

namespace logger {
namespace {

using namespace rotating_test;

// The expected names split at the last dot: "my.service.log" becomes stem "my.service" plus
// ".log", and "service" has no extension. The last case shows that sub-millisecond time is cut off
// rather than rounded: 59s plus 999999us gives .999, with no carry into the next second.
TEST_F(RotatingWriterTest, BackupNames) {
  struct Case {
    std::string file;
    Clock::time_point at;
    std::string backup;
  };
  const Case cases[] = {
      {"service.log", kRotationTime, "service-2024-05-06T07-08-09.010.log"},
      {"service", kRotationTime, "service-2024-05-06T07-08-09.010"},
      {"my.service.log", kRotationTime, "my.service-2024-05-06T07-08-09.010.log"},
      {"padded.log", At(2024y / 1 / 2, 3h + 4min + 5s + 6ms), "padded-2024-01-02T03-04-05.006.log"},
      {"truncated.log", sys_days(2024y / 12 / 31) + 23h + 59min + 59s + 999999us,
       "truncated-2024-12-31T23-59-59.999.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    *now_ = c.at;
    WriteFile(dir_ / c.file, "old\n");
    RotatingFileWriter writer(Options(c.file));
    // 4 bytes present + (limit - 4) pending reach the limit: rotates on opening.
    std::string line(kLimit - 4, 'x');
    ASSERT_TRUE(writer.Write(line));
    EXPECT_EQ(ReadFile(dir_ / c.backup), "old\n");
    EXPECT_EQ(ReadFile(dir_ / c.file), line);
    fs::remove(dir_ / c.backup);
    fs::remove(dir_ / c.file);
  }
  // Checks that no file other than the backup and the active one was made in any case.
  EXPECT_TRUE(List(dir_).empty());
}

// Traces of the two rules: 100 bytes present plus a write of kLimit - 100 makes exactly kLimit,
// which reaches the limit, so opening rotates. Once open, 10 then kLimit - 10 bytes also make
// exactly kLimit but do not exceed it, so both append, and one more byte rotates the full file. An
// empty existing file still rotates for a write of kLimit (0 >= kLimit - kLimit), leaving a 0-byte
// backup. A missing file is simply created.
TEST_F(RotatingWriterTest, SizeRuleAtOpeningAndOnceOpen) {
  struct Case {
    std::string name;
    std::int64_t existing;  // -1: no file yet
    std::vector<std::int64_t> writes;
    std::vector<std::int64_t> backupSizes;
    std::int64_t activeSize;
  };
  const Case cases[] = {
      {"opening: a write reaching the limit rotates", 100, {kLimit - 100}, {100}, kLimit - 100},
      {"opening: a write staying below the limit appends", 100, {kLimit - 101}, {}, kLimit - 1},
      {"open: a write reaching exactly the limit appends", -1, {10, kLimit - 10}, {}, kLimit},
      {"open: a write exceeding the limit rotates", -1, {10, kLimit - 10, 1}, {kLimit}, 1},
      {"new file: a write of exactly the limit", -1, {kLimit}, {}, kLimit},
      {"empty file: a write of exactly the limit rotates", 0, {kLimit}, {0}, kLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path active = dir_ / "service.log";
    if (c.existing >= 0) WriteFile(active, std::string(c.existing, 'o'));
    {
      // The writer's block ends before the directory is listed and emptied for the next case, so
      // it is destroyed first.
      RotatingFileWriter writer(Options());
      for (std::int64_t size : c.writes) ASSERT_TRUE(writer.Write(std::string(size, 'w')));
    }
    std::vector<std::int64_t> backupSizes;
    // A case makes at most one backup, so the order List returns does not matter.
    for (const auto& name : List(dir_)) {
      if (name != "service.log") backupSizes.push_back(static_cast<std::int64_t>(fs::file_size(dir_ / name)));
    }
    EXPECT_EQ(backupSizes, c.backupSizes);
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(active)), c.activeSize);
    for (const auto& name : List(dir_)) fs::remove(dir_ / name);
  }
}

// Both failures happen before the writer creates anything on disk. A too-long line is refused in
// Write before any opening. A path under a regular file makes stat fail with an error other than
// ENOENT, which returns before MkdirAll runs.
TEST_F(RotatingWriterTest, FailedWritesLeaveNoTrace) {
  WriteFile(dir_ / "plain-file", "");
  struct Case {
    std::string name;
    std::string file;
    std::int64_t length;
    fs::path untouched;  // must not exist afterwards
  };
  const Case cases[] = {
      {"a line longer than the limit is refused", "logs/sub/service.log", kLimit + 1, dir_ / "logs"},
      {"the file's state cannot be read", "plain-file/service.log", 10, dir_ / "plain-file" / "service.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RotatingFileWriter writer(Options(c.file));
    EXPECT_FALSE(writer.Write(std::string(c.length, 'x')));
    EXPECT_FALSE(fs::exists(c.untouched));
    // Close still succeeds on a writer whose file never opened.
    EXPECT_TRUE(writer.Close());
  }
}

// A small file system of its own, so that it can be filled.
class FullDiskTest : public RotatingWriterTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root to mount a file system";
    }
    // A 64k tmpfs over dir_ fills after a few dozen lines, so writes start to fail.
    if (::system(("mount -t tmpfs -o size=64k tmpfs " + dir_.string() + " 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) {
      EXPECT_EQ(::system(("umount " + dir_.string()).c_str()), 0);
    }
  }
  bool mounted_ = false;
};

TEST_F(FullDiskTest, LinesAreWholeOrAbsentAndTheNextStartsAtALineStart) {
  // Takes some room that is given back later.
  WriteFile(dir_ / "ballast", std::string(16384, 'b'));
  RotatingFileWriter writer(Options());
  // An odd length, so that lines end between the file system's blocks.
  auto line = [](int i) {
    std::string text = "line " + std::to_string(i) + " ";
    // Each line is 1499 bytes plus the newline, 1500 in all, so every line starts at a multiple of
    // 1500.
    return text + std::string(1499 - text.size(), '.') + "\n";
  };
  int written = 0, refused = 0;
  // 100 lines of 1500 bytes, 150000 in all, exceed the file system's room without rotating.
  for (int i = 0; i < 100; ++i) {
    if (writer.Write(line(i))) {
      ++written;
    } else {
      ++refused;
    }
  }
  ASSERT_GT(written, 0);
  ASSERT_GT(refused, 0) << "the disk never filled";

  auto expectWholeLines = [&](const std::string& content) {
    // A size that is not a multiple of 1500 would show that part of a refused line was left behind
    // instead of being truncated away.
    ASSERT_EQ(content.size() % 1500, 0u) << "a line was cut";
    for (std::size_t at = 0; at < content.size(); at += 1500) {
      std::string_view one(content.data() + at, 1500);
      EXPECT_TRUE(one.starts_with("line ") && one.ends_with("...\n")) << "at byte " << at;
    }
  };
  expectWholeLines(ReadFile(dir_ / "service.log"));

  fs::remove(dir_ / "ballast");
  // This write succeeds only after the ballast is gone. It must start exactly where the last whole
  // line ended.
  ASSERT_TRUE(writer.Write(line(1000)));
  std::string content = ReadFile(dir_ / "service.log");
  expectWholeLines(content);
  EXPECT_TRUE(content.ends_with(line(1000)));
}

TEST_F(RotatingWriterTest, OpensLazilyCreatesDirectoriesAndReopensAfterClose) {
  fs::path active = dir_ / "logs" / "sub" / "service.log";
  RotatingFileWriter writer(Options("logs/sub/service.log"));
  EXPECT_TRUE(writer.Close());
  EXPECT_FALSE(fs::exists(dir_ / "logs")) << "a writer that never wrote creates nothing";

  ASSERT_TRUE(writer.Write("one\n"));
  mode_t umask = Umask();
  // Directories get 0744 and the file gets 0644, each reduced by the process umask.
  EXPECT_EQ(Stat(dir_ / "logs").st_mode & 07777, 0744 & ~umask);
  EXPECT_EQ(Stat(dir_ / "logs" / "sub").st_mode & 07777, 0744 & ~umask);
  EXPECT_EQ(Stat(active).st_mode & 07777, 0644 & ~umask);

  EXPECT_TRUE(writer.Close());
  // A second Close on a closed writer succeeds as well.
  EXPECT_TRUE(writer.Close());
  // After a Close the file is opened again and appended to. Eight bytes stay far below the limit,
  // so there is no rotation.
  ASSERT_TRUE(writer.Write("two\n"));
  EXPECT_EQ(ReadFile(active), "one\ntwo\n");
  EXPECT_EQ(List(dir_ / "logs" / "sub"), std::vector<std::string>{"service.log"});
}

TEST_F(RotatingWriterTest, NewActiveFileKeepsPermissionBitsOwnerAndGroup) {
  fs::path active = dir_ / "service.log";
  WriteFile(active, "old\n");
  ASSERT_EQ(::chmod(active.c_str(), 0640), 0);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(active.c_str(), 12345, 23456), 0);
  }

  RotatingFileWriter writer(Options());
  // Four bytes present plus kLimit - 4 reach the limit, so opening rotates and the new file is
  // created from the old one's stat.
  ASSERT_TRUE(writer.Write(std::string(kLimit - 4, 'x')));

  struct stat now = Stat(active);
  EXPECT_EQ(ReadFile(active).size(), static_cast<std::size_t>(kLimit - 4));
  // The old mode passes through open, so the umask applies to it as well.
  EXPECT_EQ(now.st_mode & 07777, 0640 & ~Umask());
  if (root) {
    EXPECT_EQ(now.st_uid, 12345u);
    EXPECT_EQ(now.st_gid, 23456u);
  }
  EXPECT_EQ(ReadFile(dir_ / ("service-" + kRotationStamp + ".log")), "old\n");
}

// Run as an ordinary user, the writer cannot append to a file that root owns,
// so it rotates the file away; giving the new file root's ownership then fails,
// and that write fails. The next write uses the new file.
TEST_F(RotatingWriterTest, UnwritableFileIsRotatedAndAFailedChownFailsTheWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  fs::path active = dir_ / "service.log";
  WriteFile(active, "root's\n");
  ASSERT_EQ(::chmod(active.c_str(), 0644), 0);
  // The directory is opened to everyone so that the unprivileged child can rename the old file and
  // create a new one.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes 10 to 12 tell the parent which step failed in the child.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    RotatingFileWriter writer(Options());
    // The child can only read the root-owned file, so it is rotated away. Then fchown to root's
    // owner fails after the new file exists, and `file` stays closed. The next Write finds the new
    // file, owned by the child, and appends to it.
    auto first = writer.Write("lost\n");
    if (first || first.error().message().find("chown") == std::string::npos) ::_exit(11);
    if (!writer.Write("kept\n")) ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir_ / ("service-" + kRotationStamp + ".log")), "root's\n");
  EXPECT_EQ(ReadFile(active), "kept\n");
  EXPECT_EQ(Stat(active).st_uid, 65534u);
}

TEST_F(RotatingWriterTest, CompressionReplacesTheBackupByAnEqualGzip) {
  fs::path active = dir_ / "service.log";
  std::string old;
  for (int i = 0; i < 2000; ++i) old += "line " + std::to_string(i) + " of the old generation\n";
  WriteFile(active, old);
  ASSERT_EQ(::chmod(active.c_str(), 0600), 0);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(active.c_str(), 12345, 23456), 0);
  }
  std::string backup = "service-" + kRotationStamp + ".log";
  // A temporary file left by an interrupted pass, which the clean-up removes.
  WriteFile(dir_ / (backup + ".gz.tmp"), "left by a pass cut short");

  RotatingOptions options = Options();
  options.compress = true;
  RotatingFileWriter writer(options);
  // The old content plus kLimit - old.size() bytes reach the limit exactly, so opening rotates.
  ASSERT_TRUE(writer.Write(std::string(kLimit - old.size(), 'x')));
  // Compression runs on the clean-up thread; waiting for it keeps the listing from seeing the
  // uncompressed backup.
  writer.WaitForCleanUp();

  EXPECT_EQ(List(dir_), (std::vector<std::string>{backup + ".gz", "service.log"}));
  EXPECT_EQ(Gunzip(dir_ / (backup + ".gz")), old);
  struct stat gz = Stat(dir_ / (backup + ".gz"));
  EXPECT_EQ(gz.st_mode & 07777, 0600 & ~Umask());
  if (root) {
    EXPECT_EQ(gz.st_uid, 12345u);
    EXPECT_EQ(gz.st_gid, 23456u);
  }
}

class SharedFileTest : public RotatingWriterTest {
 protected:
  // Every line of the active file and of the backups (decompressed), with
  // the size of each backup.
  std::vector<std::string> AllLines(std::vector<std::size_t>& backupSizes) {
    std::string text;
    for (const auto& name : List(dir_)) {
      // Backups that are compressed are read decompressed, so sizes and lines are those of the
      // plain text.
      std::string content = name.ends_with(".gz") ? Gunzip(dir_ / name) : ReadFile(dir_ / name);
      if (name != "service.log") backupSizes.push_back(content.size());
      text += content;
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(SharedFileTest, ProcessesThroughTheLimitTogetherLoseAndDuplicateNoLine) {
  constexpr int kProcesses = 4, kLines = 6000;
  auto lineText = [](int process, int i) {
    return "process " + std::to_string(process) + " line " + std::to_string(i) + " " + std::string(150, '.');
  };
  // Nearly full, so that both processes rotate it on opening, at once.
  std::vector<std::string> prefill;
  std::string existing;
  // Stops while the file holds more than kLimit - 150 and at most kLimit - 50 bytes. The first
  // line of any process, about 170 bytes, then reaches the limit at opening.
  for (int i = 0; existing.size() + 100 <= kLimit - 50; ++i) {
    std::string line = "prefill " + std::to_string(i) + " ";
    line.resize(99, '.');
    prefill.push_back(line);
    existing += line + "\n";
  }
  WriteFile(dir_ / "service.log", existing);

  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char byte;
      // read returns 0 only at end of file. That comes once every write end is closed: the child's
      // own just above, and the parent's after all the forks. So the children start together.
      if (::read(start[0], &byte, 1) != 0) ::_exit(2);
      RotatingOptions options = Options();
      options.compress = true;
      options.clock = nullptr;  // the real clock: both processes name backups
      RotatingFileWriter writer(options);
      for (int i = 0; i < kLines; ++i) {
        if (!writer.Write(lineText(p, i) + "\n")) ::_exit(1);
      }
      // Lets this process's compression finish before it exits, so no .tmp or plain backup is
      // left.
      writer.WaitForCleanUp();
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::vector<std::size_t> backupSizes;
  std::vector<std::string> lines = AllLines(backupSizes);
  std::map<std::string, int> seen;
  for (const auto& line : lines) ++seen[line];
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kLines; ++i) {
      auto it = seen.find(lineText(p, i));
      ASSERT_TRUE(it != seen.end()) << "lost: " << lineText(p, i);
      ASSERT_EQ(it->second, 1) << "duplicated: " << lineText(p, i);
      seen.erase(it);
    }
  }
  // Each prefill line must appear exactly once, in the first backup.
  for (const auto& line : prefill) {
    ASSERT_EQ(seen[line], 1) << line;
    seen.erase(line);
  }
  EXPECT_TRUE(seen.empty()) << "split or foreign line: " << seen.begin()->first;

  // About 5 MB through a 1 MB limit: several rotations, each of a full file.
  // A file rotated twice would leave a nearly empty backup.
  EXPECT_GE(backupSizes.size(), 3u);
  // The longest line, since process numbers are one digit and 5999 is the largest index, plus its
  // newline.
  const std::size_t lineSize = lineText(1, kLines - 1).size() + 1;
  for (std::size_t size : backupSizes) {
    EXPECT_LE(size, static_cast<std::size_t>(kLimit));
    // A file is rotated only when the next line would exceed the limit, so each backup is within
    // one line of kLimit. A file rotated a second time by another process would leave a much
    // smaller backup.
    EXPECT_GT(size + lineSize, static_cast<std::size_t>(kLimit));
  }
  for (const auto& name : List(dir_)) {
    EXPECT_TRUE(name == "service.log" || name.ends_with(".log.gz")) << "left over: " << name;
  }
}

// The writer keeps its descriptor on the renamed file. On the next Write, pathNames sees that the
// path now names another file, so the writer drops its descriptor and opens the new file.
TEST_F(SharedFileTest, LinesAfterARotationElsewhereGoToTheNewFile) {
  fs::path active = dir_ / "service.log";
  RotatingFileWriter writer(Options());
  ASSERT_TRUE(writer.Write("before\n"));
  // What another process's rotation does on disk.
  fs::rename(active, dir_ / "service-2024-05-06T00-00-00.000.log");
  WriteFile(active, "other process\n");

  ASSERT_TRUE(writer.Write("after\n"));
  EXPECT_EQ(ReadFile(active), "other process\nafter\n");
  EXPECT_EQ(ReadFile(dir_ / "service-2024-05-06T00-00-00.000.log"), "before\n");
}

}  // namespace
}  // namespace logger
