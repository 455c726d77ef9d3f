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

// The twelve game keys: each fighter's six, in the order of the actions they
// request (WalkLeft, WalkRight, Punch, Kick, Throw, Special). The window, the
// page, the pads, online play and the simulator all name the keys from here.
inline constexpr int kKeysPerFighter = 6;
inline constexpr int kGameKeys[kFighters][kKeysPerFighter] = {
    {vk::kNumpad4, vk::kNumpad6, vk::kNumpad1, vk::kNumpad2, vk::kNumpad5, vk::kNumpad7},
    {vk::kD, vk::kG, vk::kX, vk::kC, vk::kF, vk::kE},
};

// Whose game key `code` is and its place among that fighter's six; false
// when it is no game key.
bool FindGameKey(int code, int* fighter, int* place);

void KeyDown(GameState& s, int code);
void KeyUp(GameState& s, int code);

}  // namespace knl
