#pragma once

// A broken law in a fuzz target: print what broke and abort, so that
// libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void Broken(const char* law, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: law broken: %s\n", file, line, law);
  std::abort();
}

// The bytes of a fuzz input as text.
inline std::string_view Text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::fuzz::Broken(#cond, __FILE__, __LINE__))
