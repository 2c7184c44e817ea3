#pragma once

// The changes a built-in update makes on the device, one function per kind.

#include <cstdint>
#include <string>

#include "common/exception/error.h"
#include "messages/patching/builtin_update.h"

namespace model {

// Replaces every occurrence of `Find` with `Replace` in the first of `Files`
// that exists (following symbolic links; a folder counts and then fails to
// read). Occurrences do not overlap and replaced text is not searched again;
// an empty `Find` puts `Replace` before every UTF-8 character (each byte of an
// invalid sequence counting as one) and at the end. The file is rewritten even
// when nothing changed, keeping its permission bits and owner, and a failed
// write leaves it as it was.
// Errors: "files dows not exist" when no candidate exists, else the file
// system's error naming the candidate as listed.
exception::Status ManageConfigFile(const patching::ConfigFileParams& params);

// Sets the permissions of `dir` (following symbolic links) from `mode`: bits
// 0-8 are the permission bits, bit 23 set-user-ID, bit 22 set-group-ID, bit 20
// the sticky bit; the other bits are ignored. Errors are the file system's:
// "stat DIR: reason", "chmod DIR: reason".
exception::Status ManageFolderPermission(const std::string& dir, std::uint32_t mode);

}  // namespace model
