#include "common/runtime/util/capped_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/runtime/util/memory.h"

namespace util {

namespace {

constexpr std::size_t kLargeOutput = std::size_t{1} << 20;
constexpr std::size_t kMarkerRoom = 64;

}  // namespace

void CappedBuffer::Append(std::string_view data) {
  total_ += data.size();
  if (overflowed_) {
    PushTail(data);
  } else if (data.size() <= cap_ - kept_.size()) {
    Grow(kept_.size() + data.size());
    kept_.append(data);
  } else {
    Overflow(data);
  }
}

std::string CappedBuffer::Take() {
  if (!overflowed_) return std::move(kept_);
  // Unroll the ring behind the marker: oldest bytes first.
  // In place: a copy of the ring would cost up to half the cap again.
  std::string marker = "\n[... " + std::to_string(total_ - cap_) + " bytes left out ...]\n";
  char* ring = kept_.data() + headCap_;
  std::rotate(ring, ring + ringStart_, ring + tailCap_);
  kept_.resize(cap_ + marker.size());
  ring = kept_.data() + headCap_;
  std::memmove(ring + marker.size(), ring, tailCap_);
  std::memcpy(ring, marker.data(), marker.size());
  return std::move(kept_);
}

// Small outputs grow like a string would. Past kLargeOutput the whole cap
// is reserved at once: that costs address space only, since pages become
// resident as they are written, and it spares the copies and fresh page
// faults of each doubling, which dominate the cost of a large output.
void CappedBuffer::Grow(std::size_t needed) {
  if (needed <= kept_.capacity()) return;
  std::size_t full = cap_ + kMarkerRoom;
  bool large = needed > kLargeOutput;
  kept_.reserve(large ? full : std::min(std::max(needed, 2 * kept_.capacity()), full));
  if (large) PreferHugePages(kept_.data() + kept_.size(), kept_.capacity() - kept_.size());
}

void CappedBuffer::Overflow(std::string_view data) {
  overflowed_ = true;
  if (kept_.size() < headCap_) {
    std::size_t take = headCap_ - kept_.size();
    kept_.append(data.substr(0, take));
    data.remove_prefix(take);
  }
  // What lies past the head already is the start of the ring.
  std::size_t inRing = kept_.size() - headCap_;
  Grow(cap_ + kMarkerRoom);
  kept_.resize(cap_);
  ringStart_ = tailCap_ == 0 ? 0 : inRing % tailCap_;
  PushTail(data);
}

// The ring is full from the moment of overflow on (more than the cap has
// arrived by then), so ringStart_ is both the oldest byte and the next
// place to write.
void CappedBuffer::PushTail(std::string_view data) {
  if (tailCap_ == 0) return;
  char* ring = kept_.data() + headCap_;
  if (data.size() >= tailCap_) {
    std::memcpy(ring, data.data() + data.size() - tailCap_, tailCap_);
    ringStart_ = 0;
    return;
  }
  std::size_t first = std::min(data.size(), tailCap_ - ringStart_);
  std::memcpy(ring + ringStart_, data.data(), first);
  std::memcpy(ring, data.data() + first, data.size() - first);
  ringStart_ = (ringStart_ + data.size()) % tailCap_;
}

}  // namespace util
