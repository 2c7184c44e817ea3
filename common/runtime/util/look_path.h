#pragma once

#include <string>
#include <string_view>

#include "common/exception/error.h"

namespace util {

// The path that a run of `program` starts: a name with "/" when it names an
// executable file, otherwise the first executable file of that name in the
// PATH directories (an empty entry is the working directory; without PATH,
// the system's default search path). Fails with
// `exec: "name": executable file not found in $PATH`, or
// `exec: "./name": permission denied` and the like.
exception::Result<std::string> LookPath(std::string_view program);

}  // namespace util
