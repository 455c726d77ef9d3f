// One bout kept to be watched again: where it started and the keys that
// drove it, tick by tick. Everything else follows from the game's rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/version.h"
#include "net/screen_pen.h"
#include "net/state_vars.h"

namespace knl::replay {

// The version of the game that writes replays; a replay from another one may
// play back differently, which its final checksum then shows.
inline constexpr const char* kGameVersion = kVersion;
inline constexpr const char* kExtension = ".knlr";

// One key press or release, delivered before fight tick `tick` of the bout
// (the bout's first fight tick is 1).
struct Event {
  std::uint32_t tick = 1;
  bool down = false;
  std::uint8_t code = 0;  // Windows virtual-key code

  friend bool operator==(const Event&, const Event&) = default;
};

// The screen's pen just after the bout began: its first tick draws on from there.
using Pen = net::ScreenPen;

struct Replay {
  std::string game_version = kGameVersion;
  int p1 = 0;                      // Player 1's character, 0..2
  int p2 = 0;                      // Player 2's character
  int cpu = 0;                     // the computer setting: 0 none, 1 Player 1, 2 Player 2, 3 watch
  std::uint64_t seed = 0;          // the seed the stage was drawn from at start-up
  std::uint32_t select_ticks = 0;  // selection-screen ticks before the bout, as the run had them
  std::uint32_t bout = 1;          // the bout's number in its run
  std::uint64_t first_tick = 1;    // the run's number of the bout's first fight tick
  std::uint64_t random_state = 0;  // the random generator just before the bout began
  net::StateVars start;            // the game's variables just before the bout began
  Pen pen;                         // the screen's pen just after it began
  std::uint64_t stage_sum = 0;     // of the stage drawn from the seed
  std::uint64_t sheet_sum = 0;     // of the sprite sheet
  std::uint32_t ticks = 0;         // fight ticks the bout ran
  std::vector<Event> events;       // by tick, in the order they were delivered
  std::uint64_t final_sum = 0;     // state, generator and screen after the last fight tick
};

}  // namespace knl::replay
