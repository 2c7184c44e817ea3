#include "common/runtime/util/path_error.h"

#include <cstring>

#include "common/runtime/util/ascii.h"

namespace util {

std::string ErrnoText(int err) {
  char buf[256];
  std::string text(strerror_r(err, buf, sizeof buf));
  // Error texts read as one sentence after a colon: "open x: no such file or directory".
  if (!text.empty()) text[0] = AsciiLower(text[0]);
  return text;
}

std::string LowerErrnoText(int err) { return AsciiLower(ErrnoText(err)); }

exception::Error PathError(std::string_view op, std::string_view path, int err) {
  std::string text(op);
  if (!path.empty()) text.append(" ").append(path);
  text.append(": ").append(ErrnoText(err));
  return exception::Error(std::move(text));
}

}  // namespace util
