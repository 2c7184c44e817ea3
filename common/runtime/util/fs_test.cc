/*
 * Tests the file-system helpers, each in its own temporary folder: recursive removal that must
 * never follow symbolic links, even one swapped in while the walk runs, bounded reads of regular
 * files, single removal, existence checks, unique folder creation, and recursive folder creation
 * with plain writes and reads. Trees are built with std::filesystem, and failures are checked
 * through their full "OP PATH: reason" messages.
 */
#include "common/runtime/util/fs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/support/temp_dir.h"

namespace util {
namespace {

namespace stdfs = std::filesystem;

// at() turns a name into a path inside the test's folder, and touch() creates a one-byte file
// there.
class FsTest : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  void touch(const std::string& name) { std::ofstream(at(name)) << "x"; }

  // tmp_ is declared before dir_, so it is built first and dir_ can read its path while
  // initializing.
  testsupport::TempDir tmp_{"fs-test"};
  std::string dir_ = tmp_.path();
};

TEST_F(FsTest, RemoveAllNeverFollowsLinks) {
  stdfs::create_directories(at("tree/a/b"));
  touch("tree/a/b/file");
  stdfs::create_directories(at("outside"));
  touch("outside/keep");
  // Two links to a folder that must survive: one inside the tree and one as the removal's own
  // target.
  stdfs::create_directory_symlink(at("outside"), at("tree/a/link"));
  stdfs::create_directory_symlink(at("outside"), at("toplink"));

  EXPECT_TRUE(RemoveAll(at("tree")));
  // Only the link itself is removed, never outside/keep behind it.
  EXPECT_TRUE(RemoveAll(at("toplink")));
  // A missing path counts as success.
  EXPECT_TRUE(RemoveAll(at("never-there")));
  EXPECT_FALSE(stdfs::exists(at("tree")));
  EXPECT_FALSE(stdfs::is_symlink(at("toplink")));
  EXPECT_TRUE(stdfs::exists(at("outside/keep")));
}

// A folder swapped for a link to an outside folder while the removal walks:
// the walk must remove the link, never what lies behind it.
TEST_F(FsTest, RemoveAllNeverFollowsALinkSwappedInMidWalk) {
  stdfs::create_directories(at("outside"));
  // The same names as inside, so that a walk led outside would find them.
  for (int i = 0; i < 20; ++i) touch("outside/f" + std::to_string(i));
  // The swap races the walk, so many rounds give it the chance to land at different points of the
  // removal.
  for (int round = 0; round < 200; ++round) {
    stdfs::create_directories(at("tree/a"));
    for (int i = 0; i < 20; ++i) touch("tree/a/f" + std::to_string(i));
    std::atomic<bool> done{false};
    std::thread swapper([&] {
      // Moves the folder aside and puts a link in its place, once.
      while (!done) {
        // rename moves tree/a aside in one step, and the link then takes its name, so the walk may
        // meet a link where it listed a folder.
        if (::rename(at("tree/a").c_str(), at("aside").c_str()) == 0) {
          ::symlink(at("outside").c_str(), at("tree/a").c_str());
          return;
        }
      }
    });
    (void)RemoveAll(at("tree"));
    done = true;
    swapper.join();
    // Clears whatever the race left before the next round recreates tree/a.
    stdfs::remove_all(at("aside"));
    stdfs::remove_all(at("tree"));
    // Exactly the 20 outside files must remain after every round.
    ASSERT_EQ(std::distance(stdfs::directory_iterator(at("outside")), stdfs::directory_iterator()), 20)
        << "round " << round;
  }
}

TEST_F(FsTest, ReadRegularFileRefusesAtOnceWhatIsNoSmallFile) {
  std::ofstream(at("small")) << "{}";
  // 101 bytes, one past the bound of 100 used below.
  std::ofstream(at("large")) << std::string(101, 'x');
  stdfs::create_symlink(at("small"), at("link"));
  stdfs::create_directories(at("folder"));
  // Without a writer, a blocking open of this FIFO would hang, so the case also shows the open
  // returns at once.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;  // "" : reads "{}"
  } cases[] = {
      {at("small"), ""},
      {at("link"), ""},
      {at("folder"), "read " + at("folder") + ": is a directory"},
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {at("fifo"), "read " + at("fifo") + ": not a regular file"},
      {at("large"), "read " + at("large") + ": larger than 100 bytes"},
      {at("missing"), "open " + at("missing") + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto read = ReadRegularFile(c.path, 100);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << read.error().message();
      EXPECT_EQ(*read, "{}");
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().message(), c.error);
    }
  }
}

TEST_F(FsTest, RemoveTakesFilesAndEmptyFoldersOnly) {
  touch("file");
  stdfs::create_directories(at("empty"));
  stdfs::create_directories(at("full"));
  touch("full/x");
  EXPECT_TRUE(Remove(at("file")));
  EXPECT_TRUE(Remove(at("empty")));
  auto full = Remove(at("full"));
  ASSERT_FALSE(full);
  // unlink refuses the folder, so rmdir's reason, not empty, is reported.
  EXPECT_EQ(full.error().message(), "remove " + at("full") + ": directory not empty");
  auto missing = Remove(at("missing"));
  ASSERT_FALSE(missing);
  // Both calls fail with "no such file", and unlink's error is the one reported.
  EXPECT_EQ(missing.error().message(), "remove " + at("missing") + ": no such file or directory");
}

TEST_F(FsTest, IsNotExistOnlyForMissingPaths) {
  touch("file");
  EXPECT_FALSE(IsNotExist(at("file")));
  EXPECT_FALSE(IsNotExist(dir_));
  // stat fails with ENOTDIR here, not ENOENT, so the answer is false.
  EXPECT_FALSE(IsNotExist(at("file/child"))) << "not a folder is another failure";
  EXPECT_TRUE(IsNotExist(at("missing")));
  EXPECT_TRUE(IsNotExist(at("missing/child")));
}

TEST_F(FsTest, MkdirUniqueMakesPrivateDistinctFolders) {
  std::set<std::string> made;
  for (int i = 0; i < 20; ++i) {
    auto folder = MkdirUnique(dir_, "scripts", 0700);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->rfind(dir_ + "/scripts", 0), 0u);
    // Only decimal digits may follow the prefix.
    EXPECT_EQ(folder->find_first_not_of("0123456789", (dir_ + "/scripts").size()), std::string::npos);
    EXPECT_EQ(stdfs::status(*folder).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
    made.insert(*folder);
  }
  EXPECT_EQ(made.size(), 20u);
  touch("plain");
  // mkdir under a plain file fails with an error other than EEXIST, so no second name is drawn.
  EXPECT_FALSE(MkdirUnique(at("plain"), "scripts", 0700));
}

TEST_F(FsTest, MkdirAllAndFiles) {
  EXPECT_TRUE(MkdirAll(at("a/b/c"), 0700));
  EXPECT_TRUE(MkdirAll(at("a/b/c"), 0700)) << "an existing folder is no error";
  touch("plain");
  // The parent exists but is a file, so the recursion fails with ENOTDIR.
  EXPECT_FALSE(MkdirAll(at("plain/sub"), 0700));
  EXPECT_TRUE(WriteFile(at("a/f"), "hello", 0644));
  EXPECT_EQ(ReadFile(at("a/f")).value(), "hello");
  // The shorter second write must leave no trailing "llo".
  EXPECT_TRUE(WriteFile(at("a/f"), "hi", 0644)) << "truncates";
  EXPECT_EQ(ReadFile(at("a/f")).value(), "hi");
  EXPECT_EQ(ReadFile(at("nope")).error().message(), "open " + at("nope") + ": no such file or directory");
}

}  // namespace
}  // namespace util
