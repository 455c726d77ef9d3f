#include "replay/session_recorder.h"

#include <iterator>

namespace knl::replay {

void SessionRecorder::BoutStarting(const Game& g, std::uint64_t random_state, std::uint64_t seed,
                                   std::int64_t first_tick) {
  recorder_.Begin(g, random_state, seed, 1, static_cast<std::uint64_t>(first_tick), 0);
  inputs_.clear();
  failure_.clear();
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
  if (it != inputs_.end()) {
    for (const Event& e : it->second) recorder_.Key(tick, e.code, e.down);
    inputs_.erase(inputs_.begin(), std::next(it));
  }
  if (g.s.Over == 0 || tick != last_run) return false;
  return recorder_.End(g, random_state, tick, &failure_);
}

bool SessionRecorder::BoutOver(const Game& g, std::uint64_t random_state, std::int64_t confirmed,
                               std::int64_t last_run) {
  bool kept = false;
  if (recorder_.Recording() && confirmed == last_run)
    kept = recorder_.End(g, random_state, confirmed, &failure_);
  recorder_.Drop();
  inputs_.clear();
  return kept;
}

}  // namespace knl::replay
