/*
 * Feeds chunks into a CappedBuffer and compares Take's result with the expected head, marker and
 * newest tail. The cases cover input under and at the cap, overflow by one, ring wrap-around, a
 * single chunk longer than the tail, and caps that are odd, one and zero.
 */
#include "common/runtime/util/capped_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace util {
namespace {

std::string Collect(std::size_t cap, const std::vector<std::string>& chunks) {
  CappedBuffer buffer(cap);
  for (const std::string& chunk : chunks) buffer.Append(chunk);
  return buffer.Take();
}

// Worked case: cap 8 gives a head of 4 and a tail of 4. "abc" then "0123456789xyz" brings 16
// bytes, so the head is "abc0", 16 - 8 = 8 bytes are left out, and the tail keeps the last four,
// "9xyz".
TEST(CappedBuffer, KeepsHeadAndNewestTailAroundOneMarker) {
  struct Case {
    const char* name;
    std::size_t cap;
    std::vector<std::string> chunks;
    // The head takes cap/2 rounded down: cap 5 keeps 2 bytes in front and 3 behind, and cap 0
    // keeps only the marker line.
    std::string want;
  } cases[] = {
      {"under the cap", 8, {"abc", "de"}, "abcde"},
      {"exactly the cap", 8, {"abcd", "efgh"}, "abcdefgh"},
      {"one byte over", 8, {"abcdefghi"}, "abcd\n[... 1 bytes left out ...]\nfghi"},
      {"ring wraps over many small chunks", 8, {"ab", "cd", "ef", "gh", "ij", "kl", "m"},
       "abcd\n[... 5 bytes left out ...]\njklm"},
      {"one chunk larger than the tail", 8, {"abc", "0123456789xyz"}, "abc0\n[... 8 bytes left out ...]\n9xyz"},
      {"odd cap gives the tail the larger half", 5, {"abcdefg"}, "ab\n[... 2 bytes left out ...]\nefg"},
      {"cap of one keeps the newest byte", 1, {"abc"}, "\n[... 2 bytes left out ...]\nc"},
      {"cap of zero keeps only the count", 0, {"abc"}, "\n[... 3 bytes left out ...]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Collect(c.cap, c.chunks), c.want);
  }
}

}  // namespace
}  // namespace util
