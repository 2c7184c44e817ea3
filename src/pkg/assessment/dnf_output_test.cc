/*
 * Checks the rpm and dnf readers on fixed output lines, and the detection of missing caches on
 * dnf's messages.
 */
#include "src/pkg/assessment/dnf_output.h"

#include <gtest/gtest.h>

namespace assessment {
namespace {

// Lines as rpm 4.18 and dnf 4.14 printed them for a fixture database.
TEST(ParseRpmQuery, ReadsPackagesAndLeavesOutSigningKeys) {
  // Three lines yield two packages: the gpg-pubkey line is dropped for its "(none)" architecture.
  auto parsed = ParseRpmQuery(
      "gamma\t3.0-1\tx86_64\n"
      "beta\t2:2.0-1\tnoarch\n"
      "gpg-pubkey\t8483c65d-5ccc5b19\t(none)\n");
  ASSERT_TRUE(parsed) << parsed.error().message();
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[1].name, "beta");
  EXPECT_EQ((*parsed)[1].version, "2:2.0-1");
  EXPECT_EQ((*parsed)[1].architecture, "noarch");
  // A line with only two fields fails the whole read.
  EXPECT_FALSE(ParseRpmQuery("gamma\t3.0-1\n"));
}

TEST(ParseRepoquery, ReadsUpgradesWithRepositoryAndFlag) {
  auto parsed = ParseRepoquery("alpha\tx86_64\t1.1-1\tfx-base\nbeta\tnoarch\t2:2.0-2\tfx-security\n", true);
  ASSERT_TRUE(parsed) << parsed.error().message();
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[1].availableVersion, "2:2.0-2");
  EXPECT_EQ((*parsed)[1].updateSource, "fx-security");
  EXPECT_TRUE((*parsed)[1].security);
  // In order: three fields; an empty repository id; and a dnf message line. A message like this on
  // standard output would fail the whole parse.
  for (const char* bad : {"alpha\tx86_64\t1.1-1\n", "alpha\tx86_64\t1.1-1\t\n", "Last metadata expiration check\n"})
    EXPECT_FALSE(ParseRepoquery(bad, false)) << bad;
}

TEST(DnfCacheIncomplete, SeesRepositoriesWithoutCache) {
  EXPECT_TRUE(DnfCacheIncomplete("Error: Cache-only enabled but no cache for 'fx-base'\n"
                                 "Ignoring repositories: fx-base\n"));
  // An ordinary expiration notice on standard error does not count as a missing cache.
  EXPECT_FALSE(DnfCacheIncomplete("Last metadata expiration check: 0:00:22 ago on Thu Dec 17 05:12:46 2026.\n"));
}

}  // namespace
}  // namespace assessment
