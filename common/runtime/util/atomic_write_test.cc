/*
 * Tests ReplaceFileAtomically inside a fresh temporary folder. A missing target and a dangling
 * link's target are created with exactly the given permission bits, and the dangling link itself
 * stays a link. A link loop fails with an open error that names the path as it was passed. A
 * character device is written through rather than replaced, so its node type and device numbers
 * survive.
 */
#include "common/runtime/util/atomic_write.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "common/runtime/util/fs.h"
#include "common/runtime/util/io.h"
#include "tests/support/temp_dir.h"

namespace util {
namespace {

class ReplaceFileAtomicallyTest : public ::testing::Test {
 protected:
  // Uses lstat, so a link is examined itself and not its target. A failed call is reported under
  // the file's name but still returns the zeroed struct.
  struct stat lstatOf(const std::string& name) {
    struct stat st{};
    EXPECT_EQ(::lstat((dir + name).c_str(), &st), 0) << name;
    return st;
  }

  testsupport::TempDir tmp{"atomic"};
  // The trailing slash lets each test build a path by plain concatenation with a name.
  std::string dir = tmp.path() + "/";
};

TEST_F(ReplaceFileAtomicallyTest, MissingTargetIsCreatedWithExactlyThePermissions) {
  ASSERT_TRUE(ReplaceFileAtomically(dir + "fresh", "abc", 0));
  // Bits of 0 prove the umask is not applied, since any umask can only clear bits and the result
  // must be exactly `perm`.
  EXPECT_EQ(lstatOf("fresh").st_mode & 07777, 0u);
  EXPECT_EQ(*ReadFile(dir + "fresh"), "abc");

  // A dangling link gets its target created and stays a link.
  ASSERT_EQ(::symlink("made", (dir + "dangling").c_str()), 0);
  ASSERT_TRUE(ReplaceFileAtomically(dir + "dangling", "xyz", 0640));
  EXPECT_TRUE(S_ISLNK(lstatOf("dangling").st_mode));
  EXPECT_EQ(lstatOf("made").st_mode & 07777, 0640u);
  EXPECT_EQ(*ReadFile(dir + "made"), "xyz");
}

TEST_F(ReplaceFileAtomicallyTest, LinkLoopIsAnError) {
  ASSERT_EQ(::symlink("b", (dir + "a").c_str()), 0);
  ASSERT_EQ(::symlink("a", (dir + "b").c_str()), 0);
  auto st = ReplaceFileAtomically(dir + "a", "x", 0644);
  ASSERT_FALSE(st);
  // The a→b→a cycle makes following the link fail with ELOOP, and the message carries dir + "a" as
  // passed, not a resolved path.
  EXPECT_EQ(st.error().message(), "open " + dir + "a: " + ErrnoText(ELOOP));
}

// A device node cannot be replaced by a regular file: it is written in place.
TEST_F(ReplaceFileAtomicallyTest, DeviceNodeIsWrittenInPlace) {
  if (::mknod((dir + "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "making a device node needs privileges";
  ASSERT_TRUE(ReplaceFileAtomically(dir + "null", "dropped", 0644));
  struct stat st = lstatOf("null");
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 3));
}

}  // namespace
}  // namespace util
