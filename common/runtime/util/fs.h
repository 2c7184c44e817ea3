#pragma once

// File-system operations, each a thin wrapper over one or two POSIX calls.
// Errors read "OP PATH: reason", for example "open a.json: no such file or directory".

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/exception/error.h"
#include "common/runtime/util/path_error.h"

namespace util {

// stat(2) following symbolic links.
exception::Result<struct stat> Stat(const std::string& path);
// True when the status query says `path` does not exist; false when it
// exists or the query failed for another reason (a file where a folder
// should be, no permission).
bool IsNotExist(const std::string& path);

exception::Result<std::string> ReadFile(const std::string& path);
// Reads a regular file (through symbolic links) of at most `maxBytes`, without
// ever blocking or growing past the bound: a folder ("read PATH: is a
// directory"), a device or FIFO ("read PATH: not a regular file") or a longer
// file ("read PATH: larger than N bytes") fails at once.
exception::Result<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes);
// Creates or truncates `path` (permission bits `perm` when created) and writes `data`.
exception::Status WriteFile(const std::string& path, std::string_view data, mode_t perm);

// Creates `path` and missing parents with `perm`; an existing folder is no error.
exception::Status MkdirAll(const std::string& path, mode_t perm);
// Creates a new folder in `dir` named `prefix` followed by random decimal
// digits, atomically (a taken name draws again). Returns its path ("dir/prefix123").
exception::Result<std::string> MkdirUnique(const std::string& dir, std::string_view prefix, mode_t perm);

// Removes a file or an empty folder.
exception::Status Remove(const std::string& path);
// Removes `path` and everything below it without following symbolic links (a
// link is removed itself). A missing path is no error. Goes on past entries
// that cannot be removed and returns the first error.
exception::Status RemoveAll(const std::string& path);

// chmod(2), retried while interrupted.
exception::Status Chmod(const std::string& path, mode_t mode);

}  // namespace util
