#pragma once

#include <string>
#include <string_view>

namespace util {

// Facts about this process, computed on first use and cached. They come from
// argv[0] as the C library recorded it at start-up, so they are valid before
// main (static initialisers included) and main has nothing to set up.

// The last path element of argv[0].
const std::string& ProcessName();
// The directory part of argv[0], unchanged; "." when it has none.
const std::string& InvocationPath();
// The machine's host name; `fallback` when it cannot be read (then nothing is
// cached, so a later call asks again). Thread-safe.
std::string Hostname(const std::string& fallback);

// The rules behind ProcessName and InvocationPath, for any argv[0].
std::string ProcessNameOf(std::string_view argv0);
std::string InvocationPathOf(std::string_view argv0);

}  // namespace util
