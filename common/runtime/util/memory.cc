/*
 * Both functions round the range inward to 2 MiB boundaries and advise only the whole huge pages
 * inside it, ignoring madvise's result.
 */
#include "common/runtime/util/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace util {

void PreferHugePages(char* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  // For data at 0x100000 with size 5 MiB, begin is 0x200000 and end is 0x600000, which is two huge
  // pages. Most ranges under 4 MiB advise at most one huge page, often none.
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void ReleasePages(char* data, std::size_t size) {
  // Whole huge pages, so that a buffer backed by them is not split up.
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace util
