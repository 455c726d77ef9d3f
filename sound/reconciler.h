// Playback under rollback, by tick and event: a sound heard on a guessed tick
// is not started again when the tick runs again with the same event; one that
// a correction takes away stops at once; one that only a correction brings
// starts at once, cut by the time already gone since its tick first ran.
// The window's player and the page share it, each on its own voices.
#pragma once

#include <cstdint>

#include "sound/events.h"
#include "sound/voice_out.h"

namespace knl::sound {

class Reconciler {
 public:
  explicit Reconciler(VoiceOut& voices) : voices_(voices) {}

  // A fight tick ran at `now` (in 48 kHz frames) and made these sounds;
  // `replay` when it ran again after a correction (or in the sync test). A
  // first run keeps its time; every run, first or again, is met with what the
  // tick's earlier runs made heard.
  void TickRan(std::int64_t tick, const TickSounds& sounds, bool replay, std::int64_t now);
  // Every tick up to `tick` is final: its sounds are no longer watched.
  void Confirmed(std::int64_t tick);
  // A new bout, whose ticks may be numbered afresh: the watched ticks are
  // forgotten, what still rings plays on.
  void NewBout();
  // How many sounds have been started so far.
  std::int64_t Started() const { return started_; }

  static constexpr int kWatched = 128;  // sounds of unconfirmed ticks kept
  static constexpr int kTimed = 64;     // unconfirmed ticks whose first run's time is kept

 private:
  struct Heard {
    std::int64_t tick = -1;  // -1: a free slot
    SoundEvent event;
    std::uint32_t voice = 0;
    bool seen = false;  // met again in the run being reconciled
  };
  struct Ran {
    std::int64_t tick = -1;  // -1: a free slot
    std::int64_t at = 0;     // when the tick first ran
  };
  Heard* FreeSlot();
  // When the tick first ran; a tick not seen before runs `now`.
  std::int64_t FirstRan(std::int64_t tick, bool replay, std::int64_t now);

  VoiceOut& voices_;
  Heard heard_[kWatched];
  Ran ran_[kTimed];
  std::int64_t confirmed_ = -1;
  std::int64_t started_ = 0;
};

}  // namespace knl::sound
