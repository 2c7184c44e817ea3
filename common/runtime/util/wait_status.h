#pragma once

#include <optional>

#include "common/exception/error.h"

namespace util {

// The run error for a wait status: none for exit code 0, "exit status N",
// "signal: NAME" (names as in "signal: killed", "signal: terminated").
std::optional<exception::Error> WaitStatusError(int status);

}  // namespace util
