#include "tools/sim/mash.h"

#include "engine/keyboard.h"

namespace knl::sim {
namespace {

// Keeps the masher's numbers apart from a game seeded with the same value.
constexpr std::uint64_t kSeedSalt = 0x6D6173686B657973ull;

}  // namespace

KeyMasher::KeyMasher(std::uint64_t seed) : random_(seed ^ kSeedSalt) {}

void KeyMasher::EventsFor(std::int64_t tick, std::vector<KeyEvent>* events) {
  // About one change every three ticks, at most two in one tick.
  for (int n = 0; n < 2; ++n) {
    if (random_.Rnd() >= 0.17f) continue;
    // Player 1's six keys, then Player 2's.
    const int key = static_cast<int>(random_.Rnd() * 12.0f);
    held_[key] = !held_[key];
    events->push_back({tick, held_[key], kGameKeys[key / kKeysPerFighter][key % kKeysPerFighter]});
  }
}

}  // namespace knl::sim
