#pragma once

#include <string>

#include "common/exception/error.h"

namespace logger {

// Suffix of the file a compression writes before renaming it into place.
inline constexpr std::string_view kGzipTempSuffix = ".tmp";

// Compresses `src` into `dst` (gzip format, default level). `dst` gets the
// permission bits (less the umask), owner and group of `src`. The data goes to
// `dst` + kGzipTempSuffix first and is renamed over `dst` when complete, so
// `dst` is never seen half written; on failure the temporary is removed.
// `src` is left in place. A missing `src` is no error and writes nothing:
// another clean-up has dealt with it.
exception::Status GzipFile(const std::string& src, const std::string& dst);

}  // namespace logger
