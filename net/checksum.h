// One 64-bit figure for everything a bout's future depends on: the game
// state, the random generator and the screen. Both sides of a networked bout
// compare it for every tick they agree on.
#pragma once

#include <cstdint>

#include "engine/state.h"
#include "gfx/surface.h"

namespace knl::net {

std::uint64_t Checksum(const GameState& s, std::uint64_t random_state, const Surface& main);
// The same without the screen: a screen that differs changes the state's
// future only through what is drawn next, so a session checks it less often.
std::uint64_t Checksum(const GameState& s, std::uint64_t random_state);
// The same over one surface alone, for the stage each side draws from the seed.
std::uint64_t SurfaceChecksum(const Surface& surface);

}  // namespace knl::net
