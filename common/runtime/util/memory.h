#pragma once

#include <cstddef>

namespace util {

// Asks for huge pages under a large buffer that is about to be written. A
// page fault costs about as much as copying the page, so for a large buffer
// the faults of small pages are most of the work. Only a hint: whole 2 MiB
// pages inside [data, data + size) are advised, nothing else.
void PreferHugePages(char* data, std::size_t size);

// Gives the pages that lie wholly inside [data, data + size) back to the
// system, for a buffer whose bytes are spent but which is freed only later.
// Those bytes read as zeros afterwards.
void ReleasePages(char* data, std::size_t size);

}  // namespace util
