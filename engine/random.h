// The program's one source of uniform random numbers in [0, 1).
#pragma once

#include <cstdint>

namespace knl {

class Random {
 public:
  virtual ~Random() = default;
  // One single-precision number in [0, 1).
  virtual float Rnd() = 0;
};

// SplitMix64 cut to 24 bits, so every number is exact in single precision and
// the sequence is the same on every platform.
class SplitMixRandom final : public Random {
 public:
  explicit SplitMixRandom(std::uint64_t seed) : state_(seed) {}
  float Rnd() override {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
  }
  // The whole generator is this one number: saving it and putting it back
  // replays the same sequence.
  std::uint64_t State() const { return state_; }
  void SetState(std::uint64_t state) { state_ = state; }

 private:
  std::uint64_t state_;
};

}  // namespace knl
