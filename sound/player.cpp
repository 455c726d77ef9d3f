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

std::int64_t Player::FirstRan(std::int64_t tick, bool replay) {
  Ran* slot = &ran_[0];
  for (Ran& r : ran_) {
    if (r.tick == tick) {
      // A first run of a tick number already seen is a bout numbered afresh.
      if (!replay) r.at = clock_;
      return r.at;
    }
    if (r.tick < slot->tick) slot = &r;  // a free slot, or the oldest tick
  }
  slot->tick = tick;
  slot->at = clock_;
  return clock_;
}

void Player::TickRan(std::int64_t tick, const TickSounds& sounds, bool replay) {
  if (tick <= confirmed_) return;  // a final tick is heard once
  const std::int64_t first_ran = FirstRan(tick, replay);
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
      // New to this tick: now, cut by the time gone since the tick first ran.
      match = FreeSlot();
      match->tick = tick;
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
}

void Player::Confirmed(std::int64_t tick) {
  if (tick > confirmed_) confirmed_ = tick;
  for (Heard& h : heard_) {
    if (h.tick >= 0 && h.tick <= tick) h.tick = -1;
  }
  for (Ran& r : ran_) {
    if (r.tick >= 0 && r.tick <= tick) r.tick = -1;
  }
}

void Player::Play(const SoundEvent& e) {
  mixer_.Start(bank_.Of(e), e.pan, 0);
}

void Player::NewBout() {
  for (Heard& h : heard_) h.tick = -1;
  for (Ran& r : ran_) r.tick = -1;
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
