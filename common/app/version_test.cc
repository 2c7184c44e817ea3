/*
 * Checks the JSON shape of the version report across several time zones and WriteVersion's single
 * write. It also checks that the Version command closes its stream and passes back the write
 * result. In a forked child, it checks that Create runs the command on the real standard output
 * and leaves descriptor 1 on /dev/null.
 */
#include "common/app/version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/app/app.h"
#include "common/app/build_info.h"
#include "common/runtime/json/writer.h"

namespace app {
namespace {

// Records each write; optionally fails them.
class RecordingWriter final : public util::WriteCloser {
 public:
  // With fail set, every write returns an error and records nothing; Close always succeeds.
  explicit RecordingWriter(bool fail = false) : fail_(fail) {}
  exception::Status Write(std::string_view data) override {
    if (fail_) return exception::Fail("write: broken pipe");
    writes.emplace_back(data);
    return {};
  }
  exception::Status Close() override {
    closed = true;
    return {};
  }
  std::vector<std::string> writes;
  bool closed = false;

 private:
  bool fail_;
};

Metadata metadataCompiledAt(std::string_view date) {
  Metadata m;
  m.FixedFileInfo.FileVersion = {1, 0, 7, 0};
  // Set apart from the string ProductVersion so the report shows which of the two it reads.
  m.FixedFileInfo.ProductVersion = {9, 9, 9, 9};
  m.StringFileInfo = {.Description = "d", .Copyright = "c", .Filename = "patching-plugin",
                      .ProductVersion = "1.0.0.0", .ProductName = "Patching Plugin"};
  m.BuildSHA = "0123abcd";
  auto compiled = util::ParseRFC1123Z(date);
  EXPECT_TRUE(compiled) << date;
  if (compiled) m.CompiledOn = *compiled;
  // 1714979289 is 07:08:09 UTC, so at +0200 plus half a second it encodes as 09:08:09.5+02:00 in
  // the expected JSON.
  m.RunningSince = util::Time{1714979289, 500000000, 7200};
  return m;
}

TEST(Version, JsonHasTheSevenKeysInOrder) {
  struct Case {
    std::string date;
    std::string compiledOn;
  };
  // Each zone keeps its wall-clock time and offset in the output; a zero offset is written as Z.
  const Case cases[] = {
      {"Mon, 06 May 2024 07:08:09 +0000", "2024-05-06T07:08:09Z"},
      {"Mon, 06 May 2024 07:08:09 +0200", "2024-05-06T07:08:09+02:00"},
      {"Sun, 31 Dec 2023 23:59:59 -0530", "2023-12-31T23:59:59-05:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(json::Encode(VersionOf(metadataCompiledAt(c.date))),
              R"({"name":"patching-plugin","file_version":"1.0.7.0","product_version":"1.0.0.0",)"
              R"("lastModifiedOn":"0001-01-01T00:00:00Z","build_sha":"0123abcd",)"
              R"("compiled_on":")" + c.compiledOn + R"(","running_since":"2024-05-06T09:08:09.5+02:00"})");
  }
}

TEST(Version, EmptyCommitIsAnEmptyText) {
  Metadata m = metadataCompiledAt("Mon, 06 May 2024 07:08:09 +0000");
  m.BuildSHA.clear();
  // An empty SHA is still emitted as a key with an empty string.
  EXPECT_NE(json::Encode(VersionOf(m)).find(R"("build_sha":"",)"), std::string::npos);
}

TEST(Version, WriteVersionWritesTheBuildsRecordOnceWithoutLineFeed) {
  RecordingWriter out;
  ASSERT_TRUE(WriteVersion(out));
  // Exactly one Write call holds the whole record.
  ASSERT_EQ(out.writes.size(), 1u);
  const std::string& text = out.writes[0];
  auto version = CreateVersion();
  ASSERT_TRUE(version);
  EXPECT_EQ(text, json::Encode(*version));
  EXPECT_EQ(version->Name, "patching-plugin");
  EXPECT_EQ(version->BuildSHA, BuildCommitSHA());
  EXPECT_TRUE(version->LastModifiedOn.IsZero());
  // rfind at position 0 tests for a prefix.
  EXPECT_EQ(text.rfind(R"({"name":"patching-plugin","file_version":")", 0), 0u) << text;
  EXPECT_EQ(text.back(), '}');
}

TEST(Version, CommandClosesItsStreamAndReturnsTheWriteResult) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    RecordingWriter out(fail);
    Command command = VersionCommand(metadataCompiledAt("Mon, 06 May 2024 07:08:09 +0000"), out);
    EXPECT_EQ(command.Name, "Version");
    EXPECT_EQ(command.Aliases, std::vector<std::string>{"Version"});
    EXPECT_EQ(command.Category, "Patching Plugin");
    EXPECT_EQ(command.Usage, "Binary Version Information");
    EXPECT_FALSE(command.HideHelp);
    auto result = command.Action({});
    EXPECT_TRUE(out.closed);
    // In both cases the action closes the stream, and in the failing case it passes the writer's
    // error through.
    EXPECT_EQ(result.has_value(), !fail);
    if (fail) {
      EXPECT_EQ(result.error().message(), "write: broken pipe");
    }
  }
}

// The real thing in a child process: "Version" on a pipe as standard output.
TEST(Version, CreateWritesTheRecordAndReleasesStandardOutput) {
  int pipeFds[2];
  // The child sends its standard output into this pipe, and the parent reads the other end.
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    bool ran = false;
    auto result = Create(
        [&ran](const std::vector<std::string>&) {
          ran = true;
          return exception::Status();
        },
        {"./patching-plugin", "Version"});
    // Descriptor 1 must no longer hold the pipe, yet stay taken.
    struct stat now {};
    struct stat null {};
    bool released = ::fstat(STDOUT_FILENO, &now) == 0 && ::stat("/dev/null", &null) == 0 && now.st_rdev == null.st_rdev;
    // Exit status is 0 only if Create succeeded, the main action was skipped and descriptor 1 now
    // refers to /dev/null. _Exit skips handlers and destructors in the forked child.
    std::_Exit(result && !ran && released ? 0 : 1);
  }
  ::close(pipeFds[1]);
  // The parent closed its write end just above, so read returns 0 once the child has exited or
  // closed its copies.
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(text.rfind(R"({"name":"patching-plugin","file_version":")", 0), 0u) << text;
  EXPECT_EQ(text.back(), '}');
}

}  // namespace
}  // namespace app
