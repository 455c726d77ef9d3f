// Two ends of a link in memory, on a simulated clock: what one end sends
// arrives at the other after the link emulator's delay and jitter, and may be
// lost, repeated or held back behind later ones. Spans of silence drop what
// is sent in them (reliable messages come through once the span is over, as
// a resend would). Nothing here waits: the caller moves the clock on to
// NextArrivalMs() or to a side's own deadline.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/random.h"
#include "net/clock.h"
#include "net/link_emulator.h"
#include "net/transport.h"

namespace knl::net {

// One direction of the link.
struct MemoryConditions {
  LinkConditions link;     // delay, jitter, loss of unreliable messages; the seed of all chance here
  double duplicate = 0.0;  // share of unreliable messages that arrive twice
  double reorder = 0.0;    // share of unreliable messages held back by up to two more delays
  struct Silence {
    std::uint64_t from_ms;
    std::uint64_t to_ms;
  };
  std::vector<Silence> silences;  // nothing sent in these spans gets through then
};

class MemoryLinkPair {
 public:
  MemoryLinkPair(const SimClock& clock, const MemoryConditions& host_to_guest,
                 const MemoryConditions& guest_to_host);
  ~MemoryLinkPair();
  Transport& Host();
  Transport& Guest();
  // When the next message or event arrives at either end, or UINT64_MAX.
  std::uint64_t NextArrivalMs() const;
  // The same at one end: 0 the host's, 1 the guest's.
  std::uint64_t NextArrivalMs(int end) const;

  class End;

 private:
  std::unique_ptr<End> host_;
  std::unique_ptr<End> guest_;
};

}  // namespace knl::net
