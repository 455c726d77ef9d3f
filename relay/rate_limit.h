// Token buckets per IPv4 address in a table of fixed size: an address spends
// a token per counted try and gets them back at a steady rate. Addresses
// whose keyed hash falls into the same slot share a bucket; the key is drawn
// at start, so nobody outside can aim at another's slot. Memory never grows.
#pragma once

#include <cstdint>
#include <vector>

namespace knl::relay {

class RateLimit {
 public:
  // `burst` tries at once, then one every `refill_ms`.
  RateLimit(std::size_t slots, int burst, std::uint64_t refill_ms, std::uint64_t key);

  // Spends a token of `ip` at `now_ms`; false when it has none left.
  bool Take(std::uint32_t ip, std::uint64_t now_ms);
  std::size_t Bytes() const { return slots_.size() * sizeof(Slot); }

 private:
  struct Slot {
    std::uint64_t full_at_ms = 0;  // when the bucket is full again
  };
  std::size_t SlotOf(std::uint32_t ip) const;

  std::vector<Slot> slots_;
  std::uint64_t burst_ms_;
  std::uint64_t refill_ms_;
  std::uint64_t key_;
};

}  // namespace knl::relay
