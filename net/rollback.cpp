#include "net/rollback.h"

#include <algorithm>

namespace knl::net {

Rollback::Rollback(Game& g, SplitMixRandom& generator, TickRunner run)
    : g_(g), generator_(generator), run_(std::move(run)) {}

Rollback::Frame& Rollback::FrameOf(std::int64_t tick) {
  return frames_[static_cast<std::size_t>(tick % kSnapshots)];
}

// The frame of a tick that ran in this bout and is still kept, or null.
const Rollback::Frame* Rollback::RunFrame(std::int64_t tick) const {
  if (tick < bout_first_ || tick >= next_ || tick < next_ - kSnapshots) return nullptr;
  const Frame& f = frames_[static_cast<std::size_t>(tick % kSnapshots)];
  return f.snap.tick == tick ? &f : nullptr;
}

bool Rollback::RanOnWrongGuess(std::int64_t tick) const {
  const Frame* f = RunFrame(tick);
  if (!f) return false;
  for (int p = 0; p < 2; ++p) {
    if (f->guessed[p] && inputs_.Known(p, tick) && !inputs_.Get(p, tick).Empty()) return true;
  }
  return false;
}

void Rollback::StartBout(std::int64_t next) {
  Forget(0);
  next_ = next;
  bout_first_ = next;
}

void Rollback::Truncate(std::int64_t next) {
  Forget(next);
  next_ = next;
}

// Frames of ticks from `from` on never happened: their slots hold nothing.
void Rollback::Forget(std::int64_t from) {
  for (Frame& f : frames_) {
    if (f.snap.tick >= from) {
      f.snap.tick = -1;
      f.guessed[0] = f.guessed[1] = false;
    }
  }
}

std::int64_t Rollback::Confirmed() const {
  const std::int64_t confirmed = std::min({next_ - 1, inputs_.KnownUpTo(0), inputs_.KnownUpTo(1)});
  // A tick that ran on a wrong guess is not settled until it has run again.
  for (std::int64_t t = std::max(bout_first_, next_ - kSnapshots); t <= confirmed; ++t) {
    if (RanOnWrongGuess(t)) return t - 1;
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
  for (std::int64_t t = std::max(bout_first_, next_ - kSnapshots); t < next_; ++t) {
    if (RanOnWrongGuess(t)) return RunAgain(t);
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
  const Frame* f = RunFrame(tick);
  return f ? &f->snap : nullptr;
}

void Rollback::Save(std::int64_t tick) {
  Frame& f = FrameOf(tick);
  f.snap.tick = tick;
  f.snap.s = g_.s;
  f.snap.random = generator_.State();
  f.snap.main = g_.v.Main;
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
      Truncate(t + 1);  // the bout ends here; what was guessed beyond it never happened
      break;
    }
  }
  Game& g = g_;
  g_.v.Main.SetPresentHook([&g] { g.shell.Present(); });
  return ran;
}

void Rollback::RunOne(std::int64_t tick, bool replay) {
  Frame& f = FrameOf(tick);
  for (int p = 0; p < 2; ++p) f.guessed[p] = !inputs_.Known(p, tick);
  run_(tick, inputs_.Get(0, tick), inputs_.Get(1, tick), replay);
}

}  // namespace knl::net
