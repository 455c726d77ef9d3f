// The desync check: each side keeps a checksum of every tick both agree on,
// sends its latest, and compares the other's with its own of the same tick.
#pragma once

#include <cstdint>

#include "engine/state.h"

namespace knl::net {

class DesyncCheck {
 public:
  struct Sum {
    std::int64_t tick = -1;
    std::uint64_t sum = 0;
    GameState s{};
  };

  // This side's confirmed `tick`: its checksum and its state for the report.
  // True when the other's sum of that tick is here and differs.
  bool Mine(std::int64_t tick, std::uint64_t sum, const GameState& s);
  // The other side's sum of `tick`. True when it differs from this side's.
  bool Theirs(std::int64_t tick, std::uint64_t sum);
  // This side's sum of `tick`, if still kept.
  const Sum* MineAt(std::int64_t tick) const;

  // Sums are sent every few ticks and arrive late: this many are kept.
  static constexpr int kKept = 64;

 private:
  bool Differ(std::int64_t tick) const;

  Sum mine_[kKept];
  Sum theirs_[kKept];
};

}  // namespace knl::net
