#include "net/link_emulator.h"

#include <algorithm>
#include <cmath>

namespace knl::net {

LinkEmulator::LinkEmulator(const LinkConditions& conditions)
    : c_(conditions),
      active_(conditions.delay_ms > 0 || conditions.jitter_ms > 0 || conditions.loss > 0),
      random_(conditions.seed) {}

void LinkEmulator::Send(std::uint64_t now_ms, bool reliable, std::vector<std::uint8_t> bytes) {
  if (!reliable && c_.loss > 0 && random_.Rnd() < c_.loss) return;
  const double spread = c_.jitter_ms * (2.0 * random_.Rnd() - 1.0);
  const double delay = std::max(0.0, c_.delay_ms + spread);
  std::uint64_t due = now_ms + static_cast<std::uint64_t>(std::lround(delay));
  // The reliable stream is ordered: jitter may not swap two of its messages.
  if (reliable) {
    due = std::max(due, last_reliable_due_);
    last_reliable_due_ = due;
  }
  held_.push_back(Held{due, reliable, std::move(bytes)});
}

std::vector<LinkEmulator::Held> LinkEmulator::Due(std::uint64_t now_ms) {
  std::stable_sort(held_.begin(), held_.end(),
                   [](const Held& a, const Held& b) { return a.due_ms < b.due_ms; });
  std::vector<Held> due;
  auto it = held_.begin();
  while (it != held_.end() && it->due_ms <= now_ms) ++it;
  due.assign(std::make_move_iterator(held_.begin()), std::make_move_iterator(it));
  held_.erase(held_.begin(), it);
  return due;
}

std::uint64_t LinkEmulator::NextDue() const {
  std::uint64_t next = UINT64_MAX;
  for (const Held& h : held_) next = std::min(next, h.due_ms);
  return next;
}

}  // namespace knl::net
