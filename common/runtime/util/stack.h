#pragma once

// Call-stack capture and symbolisation for the calling thread, from the
// unwind tables and the program's debug information. Safe to call from any
// thread. Symbols are read lazily on the first lookup and kept for the life of
// the process.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// At most `max` return addresses of the calling thread, innermost first,
// beginning with `first`, a return address on this stack (typically
// __builtin_return_address(0) of a function that wants its caller's stack).
// When `first` is not found, the list begins with the return address into the
// caller of the function that called CaptureStack. Frames beyond `max` are cut.
[[gnu::noinline]] std::vector<std::uintptr_t> CaptureStack(std::uintptr_t first, std::size_t max);

// A source path in the one form that frames and __FILE__ share: without
// leading "./". Compilers differ there: with the source root mapped to ".",
// g++ names "./src/main.cc" in both, while clang names "src/main.cc" in
// __FILE__ and "././src/main.cc" once its debug information is read.
std::string_view SourcePath(std::string_view path);

// A source-level frame. An inlined call is a frame of its own.
struct SourceFrame {
  std::string function;  // demangled; empty when unknown
  std::string file;      // source path in the SourcePath form; empty when unknown
  int line = 0;          // 0 when unknown
};

// The innermost source-level frame at the call that `returnAddress` returns
// from (looked up at the address minus one, the call instruction itself).
SourceFrame Symbolize(std::uintptr_t returnAddress);

// A source position a number of callers up the calling thread's stack.
struct SourcePosition {
  std::string file;  // in the SourcePath form
  int line = 0;
};

// Walks the calling thread's source-level frames (inlined calls counted as
// frames of their own), passes over the innermost frames whose source file is
// one of `ownFiles` (__FILE__ values; and this layer's own frames), and returns the position
// `levels` frames above the first other frame (0: that frame itself).
// Nothing when the stack is shorter or that frame has no source position.
[[gnu::noinline]] std::optional<SourcePosition> CallerOutside(std::span<const std::string_view> ownFiles,
                                                              int levels);

}  // namespace util
