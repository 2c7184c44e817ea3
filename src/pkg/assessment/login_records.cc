/*
 * Finds the user of the oldest active login session by scanning utmp records. OldestLoggedInUser
 * reads the file, treats a missing file as nobody logged in, and hands the bytes to
 * OldestLoggedInUserIn. That function walks whole fixed-size records and keeps the earliest
 * USER_PROCESS record by its login time.
 */
#include "src/pkg/assessment/login_records.h"

#include <utmp.h>

#include <cstring>
#include <optional>
#include <utility>

#include "common/runtime/util/fs.h"

namespace assessment {

std::string OldestLoggedInUserIn(std::string_view bytes) {
  std::optional<std::pair<long long, long long>> oldest;
  std::string user;
  // The loop runs only while a whole record fits, so any trailing partial record is never read.
  for (std::size_t at = 0; at + sizeof(utmp) <= bytes.size(); at += sizeof(utmp)) {
    utmp record;
    // Copying out avoids reading a struct at an offset that may not be aligned for it.
    std::memcpy(&record, bytes.data() + at, sizeof record);
    if (record.ut_type != USER_PROCESS || record.ut_user[0] == '\0') continue;
    std::pair<long long, long long> since{record.ut_tv.tv_sec, record.ut_tv.tv_usec};
    // A strict "earlier than" keeps the first record on a tie of seconds and microseconds.
    if (oldest && *oldest <= since) continue;
    oldest = since;
    // strnlen bounds the name, since a full-width ut_user has no terminating NUL.
    user.assign(record.ut_user, strnlen(record.ut_user, sizeof record.ut_user));
  }
  return user;
}

exception::Result<std::string> OldestLoggedInUser(std::string_view records) {
  std::string path(records);
  auto bytes = util::ReadFile(path);
  if (!bytes) {
    // Only a missing file means nobody; any other read failure is returned.
    if (util::IsNotExist(path)) return std::string();
    return std::unexpected(bytes.error());
  }
  return OldestLoggedInUserIn(*bytes);
}

}  // namespace assessment
