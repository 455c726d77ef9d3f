#include "sound/reconciler.h"

#include <algorithm>
#include <limits>

namespace knl::sound {

Reconciler::Heard* Reconciler::FreeSlot() {
  Heard* oldest = &heard_[0];
  for (Heard& h : heard_) {
    if (h.tick < 0) return &h;
    if (h.tick < oldest->tick) oldest = &h;
  }
  return oldest;  // full: the oldest tick is no longer watched
}

std::int64_t Reconciler::FirstRan(std::int64_t tick, bool replay, std::int64_t now) {
  Ran* slot = &ran_[0];
  for (Ran& r : ran_) {
    if (r.tick == tick) {
      // A first run of a tick number already seen is a bout numbered afresh.
      if (!replay) r.at = now;
      return r.at;
    }
    if (r.tick < slot->tick) slot = &r;  // a free slot, or the oldest tick
  }
  slot->tick = tick;
  slot->at = now;
  return now;
}

void Reconciler::TickRan(std::int64_t tick, const TickSounds& sounds, bool replay, std::int64_t now) {
  if (tick <= confirmed_) return;  // a final tick is heard once
  const std::int64_t first_ran = FirstRan(tick, replay, now);
  // A clock that went back cuts nothing; one far ahead leaves nothing to play.
  const int gone =
      static_cast<int>(std::clamp<std::int64_t>(now - first_ran, 0, std::numeric_limits<int>::max()));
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
      match->voice = voices_.Start(e, gone);
      started_ += match->voice != 0;
    }
    match->seen = true;
  }
  for (Heard& h : heard_) {
    if (h.tick != tick || h.seen) continue;
    if (h.voice != 0) voices_.Stop(h.voice);  // the correction took it away
    h.tick = -1;
  }
}

void Reconciler::Confirmed(std::int64_t tick) {
  if (tick > confirmed_) confirmed_ = tick;
  for (Heard& h : heard_) {
    if (h.tick >= 0 && h.tick <= tick) h.tick = -1;
  }
  for (Ran& r : ran_) {
    if (r.tick >= 0 && r.tick <= tick) r.tick = -1;
  }
}

void Reconciler::NewBout() {
  for (Heard& h : heard_) h.tick = -1;
  for (Ran& r : ran_) r.tick = -1;
  confirmed_ = -1;
}

}  // namespace knl::sound
