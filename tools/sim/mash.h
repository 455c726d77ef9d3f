// Random key presses and releases from a generator of their own, so that the
// game's random sequence is the same with and without them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/random.h"
#include "run/key_script.h"

namespace knl::sim {

using run::KeyEvent;

class KeyMasher {
 public:
  explicit KeyMasher(std::uint64_t seed);
  // Appends the events to deliver before fight tick `tick`: now and then one
  // of the twelve game keys changes, pressed when up, released when down.
  void EventsFor(std::int64_t tick, std::vector<KeyEvent>* events);

 private:
  SplitMixRandom random_;
  bool held_[12] = {};
};

}  // namespace knl::sim
