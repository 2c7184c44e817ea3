/*
 * Resolves a program name to the file a run would start. A name with a slash is checked as it
 * stands, and any other name is tried in each PATH entry in order. Errors from single candidates
 * are dropped, and only "not found" is reported.
 */
#include "common/runtime/util/look_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/runtime/util/path_error.h"
#include "common/runtime/util/quote.h"

namespace util {

namespace {

// 0 when `path` is a file this process may execute, else the reason.
int CheckExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  // AT_EACCESS checks with the effective user and group IDs, those that exec uses.
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) return 0;
  if (errno != ENOSYS && errno != EPERM) return errno;
  // When faccessat cannot answer (ENOSYS or EPERM), any execute bit in the mode counts.
  return (st.st_mode & 0111) != 0 ? 0 : EACCES;
}

std::string DefaultSearchPath() {
  // confstr returns the needed size including the terminating zero, or 0 when it has no value; the
  // resize below drops that zero.
  std::size_t n = ::confstr(_CS_PATH, nullptr, 0);
  if (n == 0) return "/bin:/usr/bin";
  std::string path(n, '\0');
  ::confstr(_CS_PATH, path.data(), n);
  path.resize(n - 1);
  return path;
}

}  // namespace

exception::Result<std::string> LookPath(std::string_view program) {
  std::string name(program);
  if (name.find('/') != std::string::npos) {
    int err = CheckExecutable(name);
    if (err == 0) return name;
    return exception::Fail("exec: " + Quote(name, kQuoteProgram) + ": " + LowerErrnoText(err));
  }
  const char* env = ::getenv("PATH");
  std::string search = env != nullptr ? std::string(env) : DefaultSearchPath();
  std::string_view rest = search;
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty entry, as from "/bin::/usr/bin" or a leading or trailing colon, stands for the
    // working directory, giving "./name".
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    if (CheckExecutable(candidate) == 0) return candidate;
    // The last entry has no colon after it; substr with npos took the rest.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return exception::Fail("exec: " + Quote(name, kQuoteProgram) + ": executable file not found in $PATH");
}

}  // namespace util
