#pragma once

#include "common/runtime/util/io.h"

namespace pluginUtils {

// The process's standard input, as the request stream.
struct StandardIOReaderImpl {
  static util::FdReader& GetReader();
};

// The process's standard output, as the response stream.
struct StandardIOWriterImpl {
  static util::WriteCloser& GetWriter();
};

}  // namespace pluginUtils
