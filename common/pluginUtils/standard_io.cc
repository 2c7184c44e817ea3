#include "common/pluginUtils/standard_io.h"

#include <unistd.h>

namespace pluginUtils {

util::FdReader& StandardIOReaderImpl::GetReader() {
  static util::FdReader in(STDIN_FILENO);
  return in;
}

util::WriteCloser& StandardIOWriterImpl::GetWriter() {
  static util::FdWriter out(STDOUT_FILENO);
  return out;
}

}  // namespace pluginUtils
