#pragma once

// The process's standard streams. Descriptors 0, 1 and 2 are used only
// through this file.

#include "common/runtime/util/io.h"

namespace pluginUtils {

// A standard stream the agent closed must not be taken over by the next file
// the plugin opens (the log file would receive the response). Holds each
// closed slot with the null device opened read-only, so that writes to it
// fail as they would on the closed stream and reads see the end of input.
// Call it first thing in main.
void HoldClosedStandardStreams();

// The process's standard input, as the request stream.
struct StandardIOReaderImpl {
  static util::FdReader& GetReader();
};

// The process's standard output: the response stream, the "Version" record
// and log lines sent to standard output all go through it. Close ends the
// stream for the reader but keeps descriptor 1 taken (it then refers to
// /dev/null): a plain close would let the next file opened in this process
// (a rotated log) become "standard output". Closing twice is harmless.
struct StandardIOWriterImpl {
  static util::WriteCloser& GetWriter();
};

// The process's standard error.
util::Writer& StandardError();

}  // namespace pluginUtils
