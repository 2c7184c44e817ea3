/*
 * Captures return addresses with the unwinder, turns them into source frames with libbacktrace,
 * and finds the first caller outside a given set of files. CaptureStack only collects addresses;
 * Symbolize names one of them later, on demand. All lookups share one libbacktrace state made on
 * first use. The callbacks get their working state through a void* to a local struct (Unwound,
 * Inlined or Walk).
 */
#include "common/runtime/util/stack.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <unwind.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace util {

namespace {

// Frames of the capture machinery that may sit below the wanted ones.
constexpr std::size_t kCaptureSlack = 16;

// Lookup errors are dropped; missing information just leaves fields empty.
void ignoreError(void*, const char*, int) {}

// One state for the process: it caches the parsed debug information, and
// libbacktrace offers no way to free it.
backtrace_state* symbols() {
  // Made once, thread-safely, as a function-local static. If creation fails the state is null, and
  // every caller then returns an empty result.
  static backtrace_state* state = backtrace_create_state(nullptr, /*threaded=*/1, ignoreError, nullptr);
  return state;
}

std::string demangle(const char* name) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, freed through std::free. A non-zero status, as for a
  // plain C name like "main", keeps the name unchanged.
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

struct Unwound {
  std::vector<std::uintptr_t> addresses;
  std::size_t limit;
};

_Unwind_Reason_Code collectAddress(_Unwind_Context* context, void* data) {
  auto* u = static_cast<Unwound*>(data);
  // Stops once the limit is reached or an address of 0 appears.
  if (u->addresses.size() >= u->limit) return _URC_END_OF_STACK;
  std::uintptr_t ip = _Unwind_GetIP(context);
  if (ip == 0) return _URC_END_OF_STACK;
  u->addresses.push_back(ip);
  return _URC_NO_REASON;
}

// The frames that one address stands for, innermost first.
struct Inlined {
  SourceFrame innermost;
  int count = 0;
};

int collectInlined(void* data, std::uintptr_t, const char* file, int line, const char* function) {
  auto* frames = static_cast<Inlined*>(data);
  // Only the first report fills the frame; count keeps counting so Symbolize can tell whether the
  // address stood for inlined code.
  if (frames->count++ == 0) {
    if (function != nullptr) frames->innermost.function = demangle(function);
    if (file != nullptr) frames->innermost.file = SourcePath(file);
    frames->innermost.line = line;
  }
  return 0;
}

void symbolName(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
  if (symbol != nullptr) *static_cast<std::string*>(data) = demangle(symbol);
}

struct Walk {
  std::span<const std::string_view> ownFiles;
  int levels;
  bool outside = false;
  int above = 0;
  std::optional<SourcePosition> found;
};

bool isOwn(const Walk& w, const char* file) {
  if (file == nullptr) return false;
  std::string_view f = SourcePath(file);
  // This file always counts as its own, so the walker's own frames are skipped too.
  if (f == SourcePath(__FILE__)) return true;
  return std::any_of(w.ownFiles.begin(), w.ownFiles.end(), [f](std::string_view own) { return SourcePath(own) == f; });
}

int walkFrame(void* data, std::uintptr_t, const char* file, int line, const char*) {
  auto* w = static_cast<Walk*>(data);
  if (!w->outside) {
    if (isOwn(*w, file)) return 0;
    w->outside = true;
  } else {
    ++w->above;
  }
  // Example: with levels 0 the first frame outside is taken; with levels 1, the one above it.
  if (w->above < w->levels) return 0;
  // Returning 1 stops backtrace_full even when the frame has no file or line, in which case found
  // stays empty.
  if (file != nullptr && line > 0) w->found = SourcePosition{std::string(SourcePath(file)), line};
  return 1;
}

}  // namespace

std::string_view SourcePath(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  return path;
}

std::vector<std::uintptr_t> CaptureStack(std::uintptr_t first, std::size_t max) {
  Unwound u{{}, max + kCaptureSlack};
  u.addresses.reserve(u.limit);
  _Unwind_Backtrace(collectAddress, &u);
  // Entry 0 lies in this function and entry 1 in our caller.
  auto begin = std::find(u.addresses.begin(), u.addresses.end(), first);
  // When `first` is not found, this function's and its caller's entries are skipped, clamped when
  // fewer than two addresses were taken.
  if (begin == u.addresses.end()) begin = u.addresses.begin() + std::min<std::size_t>(2, u.addresses.size());
  auto end = begin + std::min<std::size_t>(max, u.addresses.end() - begin);
  return std::vector<std::uintptr_t>(begin, end);
}

SourceFrame Symbolize(std::uintptr_t returnAddress) {
  if (returnAddress == 0) return {};
  backtrace_state* state = symbols();
  if (state == nullptr) return {};
  // One byte back lands inside the call instruction, so the lookup reports the line of the call
  // rather than the statement after it.
  std::uintptr_t call = returnAddress - 1;
  Inlined frames;
  backtrace_pcinfo(state, call, collectInlined, ignoreError, &frames);
  // Debug information names functions without their scope; the symbol table
  // has the qualified name, but only of the function that was not inlined.
  if (frames.count <= 1) {
    std::string qualified;
    backtrace_syminfo(state, call, symbolName, ignoreError, &qualified);
    if (!qualified.empty()) frames.innermost.function = std::move(qualified);
  }
  return frames.innermost;
}

std::optional<SourcePosition> CallerOutside(std::span<const std::string_view> ownFiles, int levels) {
  backtrace_state* state = symbols();
  // Negative levels are rejected before any walk.
  if (state == nullptr || levels < 0) return std::nullopt;
  Walk w{.ownFiles = ownFiles, .levels = levels, .outside = false, .above = 0, .found = std::nullopt};
  backtrace_full(state, 0, walkFrame, ignoreError, &w);
  return w.found;
}

}  // namespace util
