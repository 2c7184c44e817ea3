#include "common/runtime/util/process_facts.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <string_view>

namespace util {

namespace {

// glibc keeps argv[0] here from before the first static initialiser, so the
// facts are right even for loggers made before main and main need not hand
// its arguments over.
std::string_view firstArgument() {
  const char* arg = program_invocation_name;
  return arg != nullptr ? std::string_view(arg) : std::string_view();
}

}  // namespace

const std::string& ProcessName() {
  static const std::string name = ProcessNameOf(firstArgument());
  return name;
}

const std::string& InvocationPath() {
  static const std::string path = InvocationPathOf(firstArgument());
  return path;
}

std::string ProcessNameOf(std::string_view argv0) {
  std::size_t slash = argv0.rfind('/');
  return std::string(slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1));
}

std::string InvocationPathOf(std::string_view argv0) {
  std::size_t slash = argv0.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(argv0.substr(0, slash));
}

std::string Hostname(const std::string& fallback) {
  static std::mutex mutex;
  static std::string cached;
  std::lock_guard lock(mutex);
  if (!cached.empty()) return cached;
  char buf[HOST_NAME_MAX + 1] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return fallback;
  cached = buf;
  return cached;
}

}  // namespace util
