#pragma once

#include <string>

namespace util {

// Facts about this process, computed on first use and cached.
// The last path element of argv[0].
const std::string& ProcessName();
// The directory part of argv[0], unchanged; "." when it has none.
const std::string& InvocationPath();
// The machine's host name; `fallback` when it cannot be read (then nothing is
// cached, so a later call asks again).
std::string Hostname(const std::string& fallback);

}  // namespace util
