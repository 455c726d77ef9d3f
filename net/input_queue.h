// The input queues of a networked bout: both players' inputs by tick, each
// known once and never changed, and this side's own on their way to the other
// with the acknowledgements that say how far the other has them.
#pragma once

#include <cstdint>

#include "net/tick_input.h"

namespace knl::net {

class InputLog {
 public:
  enum class Added { New, Known, Conflict, OutOfWindow };
  // A tick is taken only within half the window of the last one known
  // without a gap, so a slot is never reused while it may still be read.
  Added Add(int player, std::int64_t tick, const TickInput& in);
  bool Known(int player, std::int64_t tick) const;
  // The input of a known tick, or no key events.
  const TickInput& Get(int player, std::int64_t tick) const;
  // Every tick up to here is known, with no gap.
  std::int64_t KnownUpTo(int player) const { return known_up_to_[player]; }

  static constexpr int kWindow = 256;

 private:
  struct Slot {
    std::int64_t tick = -1;
    TickInput in;
  };
  Slot slots_[2][kWindow];
  std::int64_t known_up_to_[2] = {0, 0};
};

// This side's inputs on their way: every message repeats those the other
// side has not acknowledged, from the oldest.
class OutgoingInputs {
 public:
  // The other side has every input of this side up to `ack`; an ack beyond
  // what was ever sent is forged and ignored, an older one changes nothing.
  void Acknowledged(std::int64_t ack, std::int64_t assigned);
  std::int64_t AckedUpTo() const { return acked_; }
  // The first tick the next message carries, for inputs assigned up to `assigned`.
  std::int64_t FirstToSend(std::int64_t assigned) const;

 private:
  std::int64_t acked_ = 0;
};

}  // namespace knl::net
