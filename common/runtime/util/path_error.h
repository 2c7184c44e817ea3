#pragma once

// How a failed system call reads in an error: "open a.json: no such file or
// directory".

#include <string>
#include <string_view>

#include "common/exception/error.h"

namespace util {

// Text of errno value `err`, starting lower-case ("no such file or directory").
std::string ErrnoText(int err);

// The same wholly in lower case, as run errors word it: "permission denied".
std::string LowerErrnoText(int err);

// "OP PATH: reason" for errno value `err`; "OP: reason" when `path` is empty.
exception::Error PathError(std::string_view op, std::string_view path, int err);

}  // namespace util
