#include "net/desync_check.h"

namespace knl::net {
namespace {

std::size_t SlotOf(std::int64_t tick) {
  return static_cast<std::size_t>(tick % DesyncCheck::kKept);
}

}  // namespace

bool DesyncCheck::Mine(std::int64_t tick, std::uint64_t sum, const GameState& s) {
  Sum& slot = mine_[SlotOf(tick)];
  slot.tick = tick;
  slot.sum = sum;
  slot.s = s;
  return Differ(tick);
}

bool DesyncCheck::Theirs(std::int64_t tick, std::uint64_t sum) {
  if (tick <= 0) return false;
  Sum& slot = theirs_[SlotOf(tick)];
  slot.tick = tick;
  slot.sum = sum;
  return Differ(tick);
}

const DesyncCheck::Sum* DesyncCheck::MineAt(std::int64_t tick) const {
  const Sum& slot = mine_[SlotOf(tick)];
  return slot.tick == tick ? &slot : nullptr;
}

bool DesyncCheck::Differ(std::int64_t tick) const {
  const Sum& mine = mine_[SlotOf(tick)];
  const Sum& theirs = theirs_[SlotOf(tick)];
  return mine.tick == tick && theirs.tick == tick && mine.sum != theirs.sum;
}

}  // namespace knl::net
