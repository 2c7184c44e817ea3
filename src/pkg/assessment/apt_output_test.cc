/*
 * Feeds hand-written dpkg and apt output to the readers and checks which lines are kept, which are
 * skipped and which make the whole read fail.
 */
#include "src/pkg/assessment/apt_output.h"

#include <gtest/gtest.h>

namespace assessment {
namespace {

TEST(ParseDpkgQuery, KeepsOnlyFullyInstalledPackagesWithVersionsAsPrinted) {
  // Seven lines give four packages: both libc6 architectures, zlib1g, and the held kernel. The
  // config-files, unpacked and half-installed lines are dropped.
  auto parsed = ParseDpkgQuery(
      "install ok installed\tlibc6\t2.36-9+deb12u4\tamd64\n"
      "install ok installed\tzlib1g\t1:1.2.13.dfsg-1\tamd64\n"
      "hold ok installed\tkernel\t6.1.0\tamd64\n"
      "deinstall ok config-files\told\t1.0\tamd64\n"
      "install ok unpacked\thalf\t1.0\tamd64\n"
      "install reinstreq half-installed\tbroken\t1.0\tamd64\n"
      "install ok installed\tlibc6\t2.36-9+deb12u4\ti386");
  ASSERT_TRUE(parsed) << parsed.error().message();
  ASSERT_EQ(parsed->size(), 4u);
  // The epoch "1:" stays in the version exactly as dpkg printed it.
  EXPECT_EQ((*parsed)[1].version, "1:1.2.13.dfsg-1");
  EXPECT_EQ((*parsed)[2].name, "kernel");
  EXPECT_EQ((*parsed)[3].architecture, "i386");
}

TEST(ParseDpkgQuery, RejectsLinesOfAnotherShape) {
  for (const char* output : {"install ok installed\tlibc6\t2.36\n", "install ok installed\t\t1.0\tamd64\n",
                             "installed\tlibc6\t2.36\tamd64\n", "install ok installed\ta\t1\tamd64\textra\n"}) {
    auto parsed = ParseDpkgQuery(output);
    ASSERT_FALSE(parsed) << output;
    EXPECT_TRUE(parsed.error().message().starts_with("cannot read the output of dpkg-query, line 1: "))
        << parsed.error().message();
  }
}

TEST(ParseAptSimulation, ReadsUpgradesOfInstalledPackages) {
  // Only three updates result: "newdep" has no old version, the "Conf" line is not an "Inst" line,
  // and the notes are ignored.
  auto parsed = ParseAptSimulation(
      "NOTE: This is only a simulation!\n"
      "Reading package lists...\n"
      "Inst libc6 [2.36-9] (2.36-9+deb12u4 Debian-Security:12/stable-security [amd64]) []\n"
      "Inst zlib1g [1:1.2.13.dfsg-1] (1:1.2.13.dfsg-1+deb12u1 Debian:12.5/stable [amd64])\n"
      "Inst newdep (1.0-1 Debian:12.5/stable [amd64])\n"
      "Inst libfoo:i386 [1.0] (1.1 Debian:12.5/stable, Debian-Security:12/stable-security [i386])\n"
      "Conf libc6 (2.36-9+deb12u4 Debian-Security:12/stable-security [amd64])\n");
  ASSERT_TRUE(parsed) << parsed.error().message();
  ASSERT_EQ(parsed->size(), 3u);
  const PendingUpdate& libc = (*parsed)[0];
  EXPECT_EQ(libc.name, "libc6");
  EXPECT_EQ(libc.architecture, "amd64");
  EXPECT_EQ(libc.availableVersion, "2.36-9+deb12u4");
  EXPECT_EQ(libc.updateSource, "Debian-Security:12/stable-security");
  EXPECT_TRUE(libc.security);
  EXPECT_EQ((*parsed)[1].availableVersion, "1:1.2.13.dfsg-1+deb12u1");
  EXPECT_FALSE((*parsed)[1].security);
  // The ":i386" suffix is stripped from the name; the architecture comes from the bracket instead.
  EXPECT_EQ((*parsed)[2].name, "libfoo");
  EXPECT_EQ((*parsed)[2].architecture, "i386");
  // With two releases, the source keeps both, and the security one makes the flag true.
  EXPECT_EQ((*parsed)[2].updateSource, "Debian:12.5/stable, Debian-Security:12/stable-security");
  EXPECT_TRUE((*parsed)[2].security);
}

TEST(ParseAptSimulation, RejectsInstLinesOfAnotherShape) {
  // In order: no " (" at all; a candidate without a space; no " [" architecture; nothing after
  // "Inst ", so there is no name.
  for (const char* line : {"Inst libc6 [2.36-9]\n", "Inst libc6 [2.36-9] (2.36-9+deb12u4)\n",
                           "Inst libc6 [2.36-9] (2.36 Debian:12/stable amd64)\n", "Inst \n"}) {
    auto parsed = ParseAptSimulation(line);
    EXPECT_FALSE(parsed) << line;
  }
}

TEST(IsAptSecuritySource, ByPocketOrOrigin) {
  struct Case {
    const char* releases;
    bool security;
  } cases[] = {
      {"Debian-Security:12/stable-security", true},
      {"Ubuntu:22.04/jammy-security", true},
      {"Debian-Security:12/oldstable-security", true},
      {"Debian:12.5/stable", false},
      {"Ubuntu:22.04/jammy-updates", false},
      {"Debian:12.5/stable, Debian-Security:12/stable-security", true},
      {"Example-Security:12/stable", true},
      {"Securityish:1/stable-security-extra", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAptSecuritySource(c.releases), c.security) << c.releases;
}

TEST(ParseArchitecture, OneWordOnly) {
  EXPECT_EQ(ParseArchitecture("amd64\n").value_or("?"), "amd64");
  EXPECT_FALSE(ParseArchitecture(""));
  // Two lines are two words, so the read fails rather than picking one.
  EXPECT_FALSE(ParseArchitecture("amd64\ni386\n"));
}

}  // namespace
}  // namespace assessment
