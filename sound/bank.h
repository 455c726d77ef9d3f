// Every sound of the game, made once at start-up: each fighter's sounds in
// that fighter's own voice, Player 2 a little lower than Player 1.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/events.h"
#include "sound/synth.h"

namespace knl::sound {

// The pitch of each fighter's voice; kNobody's sounds stay at 1.
inline constexpr float kVoicePitch[2] = {1.0f, 0.89f};

struct Samples {
  const std::int16_t* data = nullptr;
  int frames = 0;
};

// The recipe of a sound; a letter's variant shifts its pitch.
Patch PatchOf(Sound sound, int variant);

class Bank {
 public:
  Bank();  // synthesises everything
  // The samples of an event: its sound, its variant and its fighter's voice.
  Samples Of(const SoundEvent& e) const { return Slot(SlotOf(e)); }

  // Every sound by a number 0..kSlots-1, for a shell that hands them to its
  // own mixer once and then plays them by number.
  static constexpr int kSlots = kSoundKinds * 3 + kLetters;
  static int SlotOf(const SoundEvent& e);
  Samples Slot(int slot) const;

 private:
  std::vector<std::int16_t> samples_[kSlots];
};

}  // namespace knl::sound
