#include "net/rollback.h"

#include <algorithm>

namespace knl::net {
namespace {

std::size_t SlotOf(std::int64_t tick, int size) {
  return static_cast<std::size_t>(tick % size);
}

const TickInput kNoKeys{};

}  // namespace

InputLog::Added InputLog::Add(int player, std::int64_t tick, const TickInput& in) {
  if (tick <= known_up_to_[player] - kWindow / 2 || tick > known_up_to_[player] + kWindow / 2) {
    return Added::OutOfWindow;
  }
  Slot& slot = slots_[player][SlotOf(tick, kWindow)];
  if (slot.tick == tick) return slot.in == in ? Added::Known : Added::Conflict;
  if (tick <= known_up_to_[player]) return Added::Known;  // settled and long forgotten
  slot.tick = tick;
  slot.in = in;
  while (slots_[player][SlotOf(known_up_to_[player] + 1, kWindow)].tick == known_up_to_[player] + 1) {
    ++known_up_to_[player];
  }
  return Added::New;
}

bool InputLog::Known(int player, std::int64_t tick) const {
  return slots_[player][SlotOf(tick, kWindow)].tick == tick;
}

const TickInput& InputLog::Get(int player, std::int64_t tick) const {
  const Slot& slot = slots_[player][SlotOf(tick, kWindow)];
  return slot.tick == tick ? slot.in : kNoKeys;
}

Rollback::Rollback(Game& g, SplitMixRandom& generator, TickRunner run)
    : g_(g), generator_(generator), run_(std::move(run)) {}

void Rollback::StartBout(std::int64_t next) {
  next_ = next;
  bout_first_ = next;
}

std::int64_t Rollback::Confirmed() const {
  std::int64_t confirmed = std::min({next_ - 1, inputs_.KnownUpTo(0), inputs_.KnownUpTo(1)});
  // A tick that ran on a wrong guess is not settled until it has run again.
  for (std::int64_t t = std::max(bout_first_, next_ - kSnapshots + 1); t <= confirmed; ++t) {
    for (int p = 0; p < 2; ++p) {
      if (guessed_[p][SlotOf(t, kSnapshots)] && !inputs_.Get(p, t).Empty()) return t - 1;
    }
  }
  return confirmed;
}

bool Rollback::CanRun(int remote_player) const {
  return next_ - inputs_.KnownUpTo(remote_player) <= kMaxPrediction;
}

void Rollback::RunNext() {
  Save(next_);
  RunOne(next_, false);
  ++next_;
}

int Rollback::Correct() {
  for (std::int64_t t = std::max(bout_first_, next_ - kSnapshots + 1); t < next_; ++t) {
    bool wrong = false;
    for (int p = 0; p < 2; ++p) {
      bool& guessed = guessed_[p][SlotOf(t, kSnapshots)];
      if (!guessed || !inputs_.Known(p, t)) continue;
      if (inputs_.Get(p, t).Empty()) {
        guessed = false;  // the guess was right
      } else {
        wrong = true;
      }
    }
    if (wrong) return RunAgain(t);
  }
  return 0;
}

bool Rollback::Replay(int ticks) {
  const std::int64_t from = next_ - ticks;
  if (ticks < 1 || from < bout_first_ || !Before(from)) return false;
  RunAgain(from);
  return true;
}

const Snapshot* Rollback::Before(std::int64_t tick) const {
  const Snapshot& snap = snaps_[SlotOf(tick, kSnapshots)];
  return snap.tick == tick && tick < next_ && tick >= next_ - kSnapshots ? &snap : nullptr;
}

void Rollback::Save(std::int64_t tick) {
  Snapshot& snap = snaps_[SlotOf(tick, kSnapshots)];
  snap.tick = tick;
  snap.s = g_.s;
  snap.random = generator_.State();
  snap.main = g_.v.Main;
}

void Rollback::Restore(const Snapshot& snap) {
  g_.s = snap.s;
  generator_.SetState(snap.random);
  g_.v.Main = snap.main;
}

int Rollback::RunAgain(std::int64_t from) {
  const Snapshot* snap = Before(from);
  if (!snap) return 0;
  Restore(*snap);
  // The ticks run again show nothing; the caller presents the result once.
  g_.v.Main.SetPresentHook(nullptr);
  const std::int64_t end = next_;
  int ran = 0;
  for (std::int64_t t = from; t < end; ++t) {
    if (t > from) Save(t);
    RunOne(t, true);
    ++ran;
    if (g_.s.Over != 0) {
      next_ = t + 1;  // the bout ends here; what was guessed beyond it never happened
      break;
    }
  }
  Game& g = g_;
  g_.v.Main.SetPresentHook([&g] { g.shell.Present(); });
  return ran;
}

void Rollback::RunOne(std::int64_t tick, bool replay) {
  for (int p = 0; p < 2; ++p) guessed_[p][SlotOf(tick, kSnapshots)] = !inputs_.Known(p, tick);
  run_(tick, inputs_.Get(0, tick), inputs_.Get(1, tick), replay);
}

}  // namespace knl::net
