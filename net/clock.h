// The clock a session reads: the wall clock in the programs, a simulated one
// the tests step by hand, so whole matches play in no real time at all.
#pragma once

#include <cstdint>

namespace knl::net {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds from an arbitrary start; never goes back.
  virtual std::uint64_t NowMs() const = 0;
};

// The machine's monotonic clock.
class WallClock final : public Clock {
 public:
  std::uint64_t NowMs() const override;
};

// Time that moves only when told to.
class SimClock final : public Clock {
 public:
  explicit SimClock(std::uint64_t start_ms = 1000) : now_(start_ms) {}
  std::uint64_t NowMs() const override { return now_; }
  void AdvanceTo(std::uint64_t ms) {
    if (ms > now_) now_ = ms;
  }

 private:
  std::uint64_t now_;
};

}  // namespace knl::net
