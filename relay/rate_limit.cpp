#include "relay/rate_limit.h"

namespace knl::relay {

RateLimit::RateLimit(std::size_t slots, int burst, std::uint64_t refill_ms, std::uint64_t key)
    : slots_(slots == 0 ? 1 : slots),
      burst_ms_(static_cast<std::uint64_t>(burst) * refill_ms),
      refill_ms_(refill_ms),
      key_(key) {}

std::size_t RateLimit::SlotOf(std::uint32_t ip) const {
  // SplitMix64's finaliser over the address and the key.
  std::uint64_t z = (ip ^ key_) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::size_t>((z ^ (z >> 31)) % slots_.size());
}

// The bucket is kept as the time it is full again: a try moves that time one
// refill later, and is refused when it would lie a whole burst ahead of now.
bool RateLimit::Take(std::uint32_t ip, std::uint64_t now_ms) {
  Slot& slot = slots_[SlotOf(ip)];
  const std::uint64_t from = slot.full_at_ms > now_ms ? slot.full_at_ms : now_ms;
  if (from + refill_ms_ > now_ms + burst_ms_) return false;
  slot.full_at_ms = from + refill_ms_;
  return true;
}

}  // namespace knl::relay
