#pragma once

// Rewriting a file so that a failure part-way never leaves it truncated.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/exception/error.h"

namespace util {

// Replaces the content of the file at `path` with `data`. The data goes to a
// new file in the folder of the file's real target (a chain of symbolic links
// is followed to its end; the links themselves stay), which takes over the old
// file's permission bits, owner and group, is flushed to disk and then renamed
// over the target. Readers see the old content or the new, never a part. On
// failure the old file is untouched and the new one removed.
//
// A missing target is created with exactly `perm` (the umask is not applied).
// A target that a rename cannot stand in for, anything but a regular file or a
// file of the kernel's /proc and /sys file systems, is written in place; so is
// a file whose folder takes no new file (permission, read-only, immutable) or
// whose owner the new file could not be given. Written in place, a failure
// part-way can leave the file truncated.
//
// Errors name `path` as given: "open PATH: reason", "write PATH: reason",
// "chown ...", "chmod ...", "sync ...", "close ...", "rename ...".
exception::Status ReplaceFileAtomically(const std::string& path, std::string_view data, mode_t perm);

}  // namespace util
