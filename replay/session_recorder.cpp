#include "replay/session_recorder.h"

#include <iterator>

namespace knl::replay {

void SessionRecorder::BoutStarting(const Game& g, std::uint64_t random_state, std::uint64_t seed,
                                   std::int64_t first_tick) {
  recorder_.Begin(g, random_state, seed, 1, static_cast<std::uint64_t>(first_tick), 0);
  inputs_.clear();
  failure_.clear();
}

void SessionRecorder::BoutStarted(const Game& g, std::uint32_t bout, std::uint32_t select_ticks) {
  recorder_.Number(bout, select_ticks);
  recorder_.Begun(g);
  if (listener_ && recorder_.Recording()) {
    Replay start = recorder_.Current();
    start.ticks = 1;  // a whole replay's fields, none of its events yet
    listener_->Started(start);
  }
}

void SessionRecorder::AfterTick(std::int64_t tick, const net::TickInput& p1, const net::TickInput& p2) {
  if (!recorder_.Recording()) return;
  std::vector<Event>& keys = inputs_[tick];
  keys.clear();
  for (const net::TickInput* in : {&p1, &p2}) {
    for (int i = 0; i < in->count; ++i) keys.push_back(Event{0, in->keys[i].down, in->keys[i].code});
  }
}

bool SessionRecorder::Confirmed(const Game& g, std::uint64_t random_state, std::int64_t tick,
                                std::int64_t last_run) {
  if (!recorder_.Recording()) return false;
  const auto it = inputs_.find(tick);
  std::vector<Event> keys;
  if (it != inputs_.end()) {
    keys = it->second;
    inputs_.erase(inputs_.begin(), std::next(it));
  }
  for (const Event& e : keys) recorder_.Key(tick, e.code, e.down);
  const auto bout_tick =
      static_cast<std::uint32_t>(tick - static_cast<std::int64_t>(recorder_.Current().first_tick) + 1);
  if (listener_) listener_->Ticked(bout_tick, keys);
  if (g.s.Over == 0 || tick != last_run) return false;
  if (!recorder_.End(g, random_state, tick, &failure_)) return false;
  if (listener_) listener_->Ended(Last().ticks, Last().final_sum);
  return true;
}

bool SessionRecorder::BoutOver(const Game& g, std::uint64_t random_state, std::int64_t confirmed,
                               std::int64_t last_run) {
  bool kept = false;
  if (recorder_.Recording() && confirmed == last_run)
    kept = recorder_.End(g, random_state, confirmed, &failure_);
  if (kept && listener_) listener_->Ended(Last().ticks, Last().final_sum);
  recorder_.Drop();
  inputs_.clear();
  return kept;
}

}  // namespace knl::replay
