#pragma once

#include "common/exception/error.h"
#include "common/runtime/util/unique_fd.h"

namespace util {

// A pipe for a child's output. Both ends are close-on-exec and, should the
// plugin run with a standard stream closed, never take descriptor 0, 1 or 2:
// the child's file actions would otherwise overwrite them before they are
// used. Only the read end is non-blocking: the child expects ordinary
// blocking writes.
struct Pipe {
  UniqueFd read, write;
};

// Fails with "pipe: reason".
exception::Result<Pipe> OpenPipe();

}  // namespace util
