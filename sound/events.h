// The sounds of a tick, read off the game state before and after it: the
// rules only run, the sound only listens. Every shell and the simulator hear
// the same events because they come from the same two states.
#pragma once

#include <cstdint>

#include "engine/state.h"

namespace knl::sound {

enum class Sound : std::uint8_t {
  PunchWhiff,    // a punch that meets nothing
  KickWhiff,     // a kick that meets nothing
  Hit,           // a punch lands
  HeavyHit,      // a kick or a special lands
  Guard,         // a blow met by a backing-away guard
  Grab,          // a throw takes hold
  ThrowLanding,  // the thrown fighter lands
  Fall,          // a fighter goes down on the floor
  RingOut,       // a fighter falls off the stage
  KnockOut,      // a fighter stays down: the bout is decided
  Flash,         // KOTETHU's special
  Flurry,        // MYU's special, one note per spark
  Charge,        // ZAN's special
  Letter,        // one letter of the FIGHT banner; variant 0..4 is F, I, G, H, T
  Click,         // a menu choice
  Result,        // a win
  Draw,          // a draw
};
inline constexpr int kSoundKinds = 17;
inline constexpr int kLetters = 5;

// No fighter: the banner, the menus, a draw.
inline constexpr std::int8_t kNobody = -1;

struct SoundEvent {
  Sound sound = Sound::Click;
  std::int8_t fighter = kNobody;  // whose voice: 0, 1 or kNobody
  std::int8_t variant = 0;        // the letter of the banner
  std::int16_t pan = 0;           // -256 all left .. 256 all right

  // The same sound of the same fighter; where it sits may differ after a correction.
  bool SameAs(const SoundEvent& o) const {
    return sound == o.sound && fighter == o.fighter && variant == o.variant;
  }
};

// The sounds of one tick, in a fixed array so that a tick allocates nothing.
struct TickSounds {
  static constexpr int kMax = 16;
  int count = 0;
  SoundEvent events[kMax];

  void Add(const SoundEvent& e) {
    if (count < kMax) events[count++] = e;
  }
  bool operator==(const TickSounds& o) const;
};

// The sounds of a fight tick that turned `before` into `after` (the state as
// the tick presented it, before any match end).
TickSounds TickEvents(const GameState& before, const GameState& after);

// Where a fighter stands, as a pan: the stage's middle is the centre.
std::int16_t PanOf(const GameState& s, int fighter);

// "hit", "kick_whiff", "letter_f", ...: the trace's name of an event.
const char* SoundName(Sound sound);
const char* EventName(const SoundEvent& e);

}  // namespace knl::sound
