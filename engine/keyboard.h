// Key presses and releases turned into each fighter's requested action.
#pragma once

#include "engine/state.h"

namespace knl {

// Windows virtual-key codes of the twelve game keys.
namespace vk {
inline constexpr int kNumpad1 = 97, kNumpad2 = 98, kNumpad4 = 100, kNumpad5 = 101, kNumpad6 = 102,
                     kNumpad7 = 103;
inline constexpr int kC = 67, kD = 68, kE = 69, kF = 70, kG = 71, kX = 88;
}  // namespace vk

void KeyDown(GameState& s, int code);
void KeyUp(GameState& s, int code);

}  // namespace knl
