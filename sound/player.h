// The window's sound: the ticks' sounds reconciled under rollback
// (sound/reconciler.h) on the mixer's voices, on the clock of the frames mixed.
#pragma once

#include <cstdint>

#include "sound/bank.h"
#include "sound/events.h"
#include "sound/mixer.h"
#include "sound/reconciler.h"
#include "sound/voice_out.h"

namespace knl::sound {

class Player final : private VoiceOut {
 public:
  explicit Player(const Bank& bank) : bank_(bank), reconciler_(*this) {}

  // A fight tick ran and made these sounds; `replay` when it ran again after
  // a correction (or in the sync test). A first run keeps the time it ran at;
  // every run, first or again, is met with what the tick's earlier runs made heard.
  void TickRan(std::int64_t tick, const TickSounds& sounds, bool replay);
  // Every tick up to `tick` is final: its sounds are no longer watched.
  void Confirmed(std::int64_t tick);
  // A sound outside the ticks (a menu choice), at once.
  void Play(const SoundEvent& e);
  // A new bout, whose ticks may be numbered afresh: the watched ticks are
  // forgotten, what still rings plays on.
  void NewBout();
  // Silences everything and forgets the watched ticks (sound turned off).
  void Reset();

  // The next `frames` frames of sound, stereo interleaved; the player's clock runs on.
  void Mix(std::int16_t* out, int frames);
  std::int64_t Clock() const { return clock_; }
  // How many sounds have been started so far.
  std::int64_t Started() const { return reconciler_.Started(); }
  const Mixer& Voices() const { return mixer_; }

  static constexpr int kWatched = Reconciler::kWatched;
  static constexpr int kTimed = Reconciler::kTimed;

 private:
  std::uint32_t Start(const SoundEvent& e, int skip) override;
  void Stop(std::uint32_t voice) override;

  const Bank& bank_;
  Mixer mixer_;
  Reconciler reconciler_;
  std::int64_t clock_ = 0;
};

}  // namespace knl::sound
