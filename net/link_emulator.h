// A bad network on one machine: each message this side sends is held back by
// a delay with some jitter, and unreliable ones are lost at some rate. Runs of
// the same settings and seed hold back and lose the same messages.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/random.h"

namespace knl::net {

struct LinkConditions {
  int delay_ms = 0;
  int jitter_ms = 0;  // each message's delay varies by up to this, either way
  double loss = 0.0;  // share of unreliable messages dropped, 0..1
  std::uint64_t seed = 1;
};

class LinkEmulator {
 public:
  struct Held {
    std::uint64_t due_ms;
    bool reliable;
    std::vector<std::uint8_t> bytes;
  };

  explicit LinkEmulator(const LinkConditions& conditions);
  bool Active() const { return active_; }
  // Takes a message sent at `now_ms`; a lost one is dropped here.
  void Send(std::uint64_t now_ms, bool reliable, std::vector<std::uint8_t> bytes);
  // The messages due by `now_ms`, in the order they fall due; reliable ones
  // keep their order among themselves.
  std::vector<Held> Due(std::uint64_t now_ms);
  // When the next held message falls due, or UINT64_MAX.
  std::uint64_t NextDue() const;

 private:
  LinkConditions c_;
  bool active_;
  SplitMixRandom random_;
  std::vector<Held> held_;
  std::uint64_t last_reliable_due_ = 0;
};

}  // namespace knl::net
