#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace util {

// Collects a stream up to a cap. Beyond it the first and the last half of the
// cap are kept, with one marker line between them that counts the bytes left
// out ("\n[... 123 bytes left out ...]\n"). Memory stays at the cap however
// much arrives: past it, the second half of the buffer becomes a ring that
// holds the newest bytes.
class CappedBuffer {
 public:
  explicit CappedBuffer(std::size_t cap) : cap_(cap), headCap_(cap / 2), tailCap_(cap - cap / 2) {}

  void Append(std::string_view data);
  // What was kept, marker included; the buffer is spent afterwards.
  std::string Take();

 private:
  void Grow(std::size_t needed);
  void Overflow(std::string_view data);
  void PushTail(std::string_view data);

  std::size_t cap_, headCap_, tailCap_;
  std::string kept_;
  std::size_t ringStart_ = 0;
  std::uint64_t total_ = 0;
  bool overflowed_ = false;
};

}  // namespace util
