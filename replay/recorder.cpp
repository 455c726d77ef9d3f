#include "replay/recorder.h"

#include "net/checksum.h"
#include "replay/player.h"
#include "replay/replay_file.h"

namespace knl::replay {

void Recorder::Begin(const Game& g, std::uint64_t random_state, std::uint64_t seed, std::uint32_t bout,
                     std::uint64_t first_tick, std::uint32_t select_ticks) {
  current_ = Replay{};
  current_.p1 = g.s.Chara[0];
  current_.p2 = g.s.Chara[1];
  current_.cpu = g.s.Cpu[0] + 2 * g.s.Cpu[1];
  current_.seed = seed;
  current_.select_ticks = select_ticks;
  current_.bout = bout;
  current_.first_tick = first_tick;
  current_.random_state = random_state;
  current_.start = net::VarsOf(g.s);
  current_.stage_sum = net::SurfaceChecksum(g.v.Back);
  current_.sheet_sum = net::SurfaceChecksum(g.v.Chra);
  broken_.clear();
  recording_ = true;
}

void Recorder::Begun(const Game& g) {
  current_.pen = net::PenOf(g.v.Main);
}

void Recorder::Key(std::int64_t tick, int code, bool down) {
  if (!recording_ || !broken_.empty()) return;
  const std::int64_t at = tick - static_cast<std::int64_t>(current_.first_tick) + 1;
  if (code < 0 || code > 255 || at < 1) {
    broken_ = "a key outside the codes 0..255 or before the bout";
  } else if (current_.events.size() >= kMaxEvents) {
    broken_ = "more than " + std::to_string(kMaxEvents) + " key events";
  } else {
    current_.events.push_back(Event{static_cast<std::uint32_t>(at), down, static_cast<std::uint8_t>(code)});
  }
}

bool Recorder::End(const Game& g, std::uint64_t random_state, std::int64_t tick, std::string* error) {
  if (!recording_) {
    *error = "no bout was being kept";
    return false;
  }
  recording_ = false;
  const std::int64_t ticks = tick - static_cast<std::int64_t>(current_.first_tick) + 1;
  if (broken_.empty() && (ticks < 1 || ticks > kMaxTicks)) {
    broken_ = "a length of " + std::to_string(ticks) + " ticks";
  }
  int in_tick = 0;
  for (std::size_t i = 0; i < current_.events.size() && broken_.empty(); ++i) {
    in_tick = i > 0 && current_.events[i].tick == current_.events[i - 1].tick ? in_tick + 1 : 1;
    if (current_.events[i].tick > ticks) broken_ = "a key after the bout's last tick";
    if (in_tick > kMaxEventsPerTick) broken_ = "more key events in one tick than a replay holds";
  }
  if (!broken_.empty()) {
    *error = "the bout cannot be kept as a replay: " + broken_;
    return false;
  }
  current_.ticks = static_cast<std::uint32_t>(ticks);
  current_.final_sum = net::Checksum(g.s, random_state, g.v.Main);
  last_ = std::move(current_);
  current_ = Replay{};
  has_last_ = true;
  return true;
}

}  // namespace knl::replay
