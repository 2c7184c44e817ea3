/*
 * Tests the lexical path helpers against tables of inputs and expected outputs, and Abs against
 * the real working directory. Each table is built all at once when the array is initialised, then
 * checked in a loop, so one failing entry does not hide the others. The Abs tests use a fixture
 * whose folder serves as the working directory. That lets the second test delete the folder from
 * under the process.
 */
#include "common/runtime/util/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace util {
namespace {

// `got` holds the value computed while the table is built and `want` the expected text; both are
// strings, so EXPECT_EQ prints the two side by side on a mismatch.
struct Case {
  std::string got, want;
};

TEST(Clean, RemovesRedundantElementsLexically) {
  // Worked example: in "abc/def/../../..", the first ".." removes def and the second removes abc.
  // The third has nothing left to remove in a relative path, so it stays and the result is "..".
  const Case cases[] = {
      {Clean(""), "."},
      {Clean("."), "."},
      {Clean("./"), "."},
      {Clean("abc"), "abc"},
      {Clean("a/b/c"), "a/b/c"},
      {Clean("/"), "/"},
      {Clean("abc/"), "abc"},
      {Clean("/abc/"), "/abc"},
      {Clean("abc//def//ghi"), "abc/def/ghi"},
      {Clean("//abc//"), "/abc"},
      {Clean("///"), "/"},
      {Clean("abc/./def"), "abc/def"},
      {Clean("/./abc/def"), "/abc/def"},
      {Clean("abc/."), "abc"},
      {Clean("abc/def/ghi/../jkl"), "abc/def/jkl"},
      {Clean("abc/def/../ghi/../jkl"), "abc/jkl"},
      {Clean("abc/def/.."), "abc"},
      {Clean("abc/def/../.."), "."},
      {Clean("abc/./../def"), "def"},
      {Clean("abc//./../def"), "def"},
      // ".." that cannot be resolved: kept when relative, dropped at the root.
      {Clean(".."), ".."},
      {Clean("../"), ".."},
      {Clean("../../abc"), "../../abc"},
      {Clean("abc/def/../../.."), ".."},
      {Clean("abc/def/../../../ghi/jkl/../../../mno"), "../../mno"},
      {Clean("abc/../../././../def"), "../../def"},
      {Clean("/abc/def/../.."), "/"},
      {Clean("/abc/def/../../.."), "/"},
      {Clean("/../abc"), "/abc"},
      // Names that merely contain dots are ordinary elements.
      {Clean("..."), "..."},
      {Clean(".../.."), "."},
      {Clean("a/..b/.c"), "a/..b/.c"},
      {Clean("temp/patches/./scripts1/../scripts2/"), "temp/patches/scripts2"},
  };
  // Entries are checked in table order; a failure message shows both strings but not which entry
  // produced them.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(DirAndBase, SplitAtTheLastSeparator) {
  // Dir cleans what comes before the last separator: "a//b/../c" keeps "a//b/..", which cleans to
  // "a". Base("/.") is "." because its last element is ".".
  const Case cases[] = {
      {Dir(""), "."},
      {Dir("."), "."},
      {Dir("x"), "."},
      {Dir("/"), "/"},
      {Dir("////"), "/"},
      {Dir("/."), "/"},
      {Dir("/foo"), "/"},
      {Dir("abc/def"), "abc"},
      {Dir("a/b/c.x"), "a/b"},
      {Dir("a/b/"), "a/b"},
      {Dir("a//b/../c"), "a"},
      {Dir("./plugin"), "."},
      {Dir("/usr/local/bin/plugin"), "/usr/local/bin"},
      {Base(""), "."},
      {Base("."), "."},
      {Base("/."), "."},
      {Base("/"), "/"},
      {Base("////"), "/"},
      {Base("x/"), "x"},
      {Base("abc"), "abc"},
      {Base("abc/def"), "def"},
      {Base("a/b/.x"), ".x"},
      {Base("a/b/c.x//"), "c.x"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Join, JoinsNonEmptyElementsAndCleans) {
  // "dir" and "../x" join to "dir/../x", which Clean reduces to "x". When every element is empty
  // the result is "", unlike Clean("") which gives ".".
  const Case cases[] = {
      {Join({}), ""},
      {Join({""}), ""},
      {Join({"", ""}), ""},
      {Join({"a"}), "a"},
      {Join({"a", "b"}), "a/b"},
      {Join({"a", ""}), "a"},
      {Join({"", "b"}), "b"},
      {Join({"", "", "b"}), "b"},
      {Join({"a", "", "b"}), "a/b"},
      {Join({"/", "a"}), "/a"},
      {Join({"/", ""}), "/"},
      {Join({"//", "a"}), "/a"},
      {Join({"a/", "b"}), "a/b"},
      {Join({"a", "/b"}), "a/b"},
      {Join({"dir", "../x"}), "x"},
      {Join({"/opt/plugin/", "patching_agent_plugin.log"}), "/opt/plugin/patching_agent_plugin.log"},
      {Join("temp", "patches", std::string("scripts1")), "temp/patches/scripts1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Runs the test body inside a fresh folder and returns to the original
// working directory afterwards, whatever happened to the folder.
class InTempDir : public ::testing::Test {
 protected:
  // Declared before dir_, so by member order work_ exists by the time dir_ is initialised from it.
  testsupport::WorkDir work_{"path_test"};
  std::string dir_ = work_.path();
};

TEST_F(InTempDir, AbsJoinsRelativePathsToTheWorkingDirectory) {
  char cwd[PATH_MAX];
  // The expected prefix is read at run time because the folder's name differs on each run.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string here = cwd;
  const Case cases[] = {
      {Abs("").value(), here},
      {Abs(".").value(), here},
      {Abs("config.json").value(), here + "/config.json"},
      {Abs("a/../b/./c/").value(), here + "/b/c"},
      {Abs("/etc//plugin/../hosts").value(), "/etc/hosts"},
      {Abs("/").value(), "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(InTempDir, AbsFailsWhenTheWorkingDirectoryIsGone) {
  // rmdir succeeds only on an empty folder, and the test puts nothing in it.
  ASSERT_EQ(rmdir(dir_.c_str()), 0);
  auto got = Abs("plugin");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "getwd: no such file or directory");
  // An absolute path needs no working directory.
  EXPECT_EQ(Abs("/opt/plugin").value(), "/opt/plugin");
}

}  // namespace
}  // namespace util
