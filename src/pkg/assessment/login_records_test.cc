/*
 * Builds utmp byte streams in memory and checks which session counts as oldest, plus the empty,
 * partial and unreadable cases.
 */
#include "src/pkg/assessment/login_records.h"

#include <utmp.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace assessment {
namespace {

// strncpy leaves no NUL when the name fills ut_user, which the full-width test relies on.
std::string record(short type, const char* user, int seconds, int micros = 0) {
  utmp u{};
  u.ut_type = type;
  std::strncpy(u.ut_user, user, sizeof u.ut_user);
  u.ut_tv.tv_sec = seconds;
  u.ut_tv.tv_usec = micros;
  return std::string(reinterpret_cast<const char*>(&u), sizeof u);
}

TEST(OldestLoggedInUser, PicksTheEarliestActiveSession) {
  // Bob (300 s, 5 µs) beats alice (300 s, 7 µs) by microseconds. Mallory's earlier record is dead
  // and LOGIN is not a user process, so neither counts.
  std::string bytes = record(BOOT_TIME, "reboot", 100) + record(USER_PROCESS, "carol", 500) +
                      record(DEAD_PROCESS, "mallory", 50) + record(LOGIN_PROCESS, "LOGIN", 60) +
                      record(USER_PROCESS, "alice", 300, 7) + record(USER_PROCESS, "bob", 300, 5);
  EXPECT_EQ(OldestLoggedInUserIn(bytes), "bob");
}

TEST(OldestLoggedInUser, FullWidthNameAndPartialTrailingRecord) {
  std::string full(sizeof(utmp{}.ut_user), 'x');
  std::string bytes = record(USER_PROCESS, full.c_str(), 10);
  // Appending the first 100 bytes of a record must not add a second session.
  bytes += bytes.substr(0, 100);
  EXPECT_EQ(OldestLoggedInUserIn(bytes), full);
}

TEST(OldestLoggedInUser, NobodyIsEmpty) {
  EXPECT_EQ(OldestLoggedInUserIn(""), "");
  EXPECT_EQ(OldestLoggedInUserIn(record(DEAD_PROCESS, "gone", 1)), "");
  EXPECT_EQ(OldestLoggedInUser("/nonexistent/utmp").value_or("?"), "");
  // The path exists but is not a readable file, so the call fails instead of returning empty.
  EXPECT_FALSE(OldestLoggedInUser("/"));  // a folder cannot be read as records
}

}  // namespace
}  // namespace assessment
