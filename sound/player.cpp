#include "sound/player.h"

namespace knl::sound {

void Player::TickRan(std::int64_t tick, const TickSounds& sounds, bool replay) {
  reconciler_.TickRan(tick, sounds, replay, clock_);
}

void Player::Confirmed(std::int64_t tick) {
  reconciler_.Confirmed(tick);
}

void Player::Play(const SoundEvent& e) {
  mixer_.Start(bank_.Of(e), e.pan, 0);
}

void Player::NewBout() {
  reconciler_.NewBout();
}

void Player::Reset() {
  mixer_.StopAll();
  NewBout();
}

void Player::Mix(std::int16_t* out, int frames) {
  mixer_.Mix(out, frames);
  clock_ += frames;
}

std::uint32_t Player::Start(const SoundEvent& e, int skip) {
  return mixer_.Start(bank_.Of(e), e.pan, skip);
}

void Player::Stop(std::uint32_t voice) {
  mixer_.Stop(voice);
}

}  // namespace knl::sound
