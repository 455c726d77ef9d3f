#include "sound/player.h"

namespace knl::sound {

Player::Heard* Player::FreeSlot() {
  Heard* oldest = &heard_[0];
  for (Heard& h : heard_) {
    if (h.tick < 0) return &h;
    if (h.tick < oldest->tick) oldest = &h;
  }
  return oldest;  // full: the oldest tick is no longer watched
}

std::int64_t Player::FirstRan(std::int64_t tick) const {
  for (const Heard& h : heard_) {
    if (h.tick == tick) return h.first_ran;
  }
  return clock_;
}

void Player::TickRan(std::int64_t tick, const TickSounds& sounds, bool replay) {
  if (tick <= confirmed_) return;  // a final tick is heard once
  // A tick that ran before keeps the time of its first run, even if it made no sound then.
  const std::int64_t first_ran = FirstRan(tick);
  (void)replay;  // a first run is reconciled the same way: it simply finds nothing heard
  for (Heard& h : heard_) h.seen = false;
  for (int i = 0; i < sounds.count; ++i) {
    const SoundEvent& e = sounds.events[i];
    Heard* match = nullptr;
    for (Heard& h : heard_) {
      if (h.tick == tick && !h.seen && h.event.SameAs(e)) {
        match = &h;
        break;
      }
    }
    if (match == nullptr) {
      match = FreeSlot();
      match->tick = tick;
      match->first_ran = first_ran;
      match->event = e;
      match->voice = mixer_.Start(bank_.Of(e), e.pan, static_cast<int>(clock_ - first_ran));
      started_ += match->voice != 0;
    }
    match->seen = true;
  }
  for (Heard& h : heard_) {
    if (h.tick != tick || h.seen) continue;
    mixer_.Stop(h.voice);  // the correction took it away
    h.tick = -1;
  }
  // A tick without sound is remembered too, so that a sound a later run brings is cut by its time.
  bool known = false;
  for (const Heard& h : heard_) known = known || h.tick == tick;
  if (!known) {
    Heard* mark = FreeSlot();
    *mark = Heard{};
    mark->tick = tick;
    mark->first_ran = first_ran;
    mark->event.sound = Sound::Click;
    mark->seen = true;
    mark->voice = 0;
    mark->event.fighter = -2;  // matches no event
  }
}

void Player::Confirmed(std::int64_t tick) {
  if (tick > confirmed_) confirmed_ = tick;
  for (Heard& h : heard_) {
    if (h.tick >= 0 && h.tick <= tick) h.tick = -1;
  }
}

void Player::Play(const SoundEvent& e) {
  mixer_.Start(bank_.Of(e), e.pan, 0);
}

void Player::NewBout() {
  for (Heard& h : heard_) h.tick = -1;
  confirmed_ = -1;
}

void Player::Reset() {
  mixer_.StopAll();
  NewBout();
}

void Player::Mix(std::int16_t* out, int frames) {
  mixer_.Mix(out, frames);
  clock_ += frames;
}

}  // namespace knl::sound
