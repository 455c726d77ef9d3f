// The game's sound on the desktop: SDL's audio device, opened after the
// window shows or at the first sound (whichever comes first), fed by the
// sound library's player. No device, or no sound server, is one line on
// stderr and a silent game.
#pragma once

#include <SDL2/SDL_audio.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/state.h"
#include "sound/bank.h"
#include "sound/events.h"
#include "sound/player.h"

namespace knl {

class SoundOut {
 public:
  SoundOut();
  ~SoundOut();
  SoundOut(const SoundOut&) = delete;
  SoundOut& operator=(const SoundOut&) = delete;

  // Makes the sounds and opens the device, once; later calls do nothing.
  void Open();
  bool IsOpen() const { return device_ != 0; }
  // Why the device did not open; empty when it did or was not tried.
  const std::string& Failure() const { return failure_; }

  // Sound on or off, at any time; off silences what plays.
  void SetOn(bool on);
  bool On() const { return on_; }

  // A fight tick: the state it starts from, then the state it presented.
  void BeforeTick(const GameState& s) { before_ = s; }
  void AfterTick(std::int64_t tick, const GameState& s, bool replay);
  void Confirmed(std::int64_t tick);
  // A bout begins; its ticks may be numbered afresh.
  void NewBout();
  // A menu choice.
  void Click();
  // How many sounds have been started, device or not.
  std::int64_t SoundsStarted();

 private:
  // SDL's audio and the device; failure_ says why not.
  void OpenDevice();
  static void Fill(void* self, Uint8* stream, int bytes);
  // Runs `change` on the player with the device's thread held off.
  template <typename Change>
  void WithPlayer(Change change);

  std::unique_ptr<sound::Bank> bank_;
  std::unique_ptr<sound::Player> player_;
  SDL_AudioDeviceID device_ = 0;
  bool tried_ = false;
  bool on_ = true;
  std::string failure_;
  GameState before_{};
};

}  // namespace knl
