#include "net/input_queue.h"

#include <algorithm>

namespace knl::net {
namespace {

std::size_t SlotOf(std::int64_t tick) {
  return static_cast<std::size_t>(tick % InputLog::kWindow);
}

const TickInput kNoKeys{};

}  // namespace

InputLog::Added InputLog::Add(int player, std::int64_t tick, const TickInput& in) {
  if (tick <= known_up_to_[player] - kWindow / 2 || tick > known_up_to_[player] + kWindow / 2) {
    return Added::OutOfWindow;
  }
  Slot& slot = slots_[player][SlotOf(tick)];
  if (slot.tick == tick) return slot.in == in ? Added::Known : Added::Conflict;
  if (tick <= known_up_to_[player]) return Added::Known;  // settled and long forgotten
  slot.tick = tick;
  slot.in = in;
  while (slots_[player][SlotOf(known_up_to_[player] + 1)].tick == known_up_to_[player] + 1) {
    ++known_up_to_[player];
  }
  return Added::New;
}

bool InputLog::Known(int player, std::int64_t tick) const {
  return slots_[player][SlotOf(tick)].tick == tick;
}

const TickInput& InputLog::Get(int player, std::int64_t tick) const {
  const Slot& slot = slots_[player][SlotOf(tick)];
  return slot.tick == tick ? slot.in : kNoKeys;
}

void OutgoingInputs::Acknowledged(std::int64_t ack, std::int64_t assigned) {
  if (ack <= assigned) acked_ = std::max(acked_, ack);
}

std::int64_t OutgoingInputs::FirstToSend(std::int64_t assigned) const {
  // The oldest the other side lacks comes first, however far back: it can
  // settle nothing without it, and it is always within the other's window.
  (void)assigned;
  return acked_ + 1;
}

}  // namespace knl::net
