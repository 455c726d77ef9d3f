// A pad's controls by where they sit, so they mean the same on every brand:
// what the pads send and what the key bindings give each move.
#pragma once

namespace knl {

enum class PadButton { kSouth, kEast, kWest, kNorth, kStart, kDpadLeft, kDpadRight };

}  // namespace knl
