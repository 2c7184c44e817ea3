#pragma once

// Who is logged in, from the system's login records (utmp).

#include <string>
#include <string_view>

#include "common/exception/error.h"

namespace assessment {

// Where the system keeps the records of current login sessions.
inline constexpr std::string_view kLoginRecordsPath = "/var/run/utmp";

// The user of the oldest active login session (USER_PROCESS record with the
// earliest login time) in the utmp file `records`; the first such record wins
// a tie. Empty when nobody is logged in or the file does not exist. Fails
// when the file cannot be read; a trailing partial record is ignored.
exception::Result<std::string> OldestLoggedInUser(std::string_view records);

// Same, on the records held in memory (the file's bytes).
std::string OldestLoggedInUserIn(std::string_view bytes);

}  // namespace assessment
