// Rollback: a bout run on guessed inputs and corrected when the real ones
// arrive ends exactly where the same bout run on known inputs ends, state,
// random generator and screen alike; guesses stop after eight ticks; a tick is
// settled only once it has run on the real inputs; a guessed knock-out that the
// real keys undo goes on. Also the two seams in the engine it stands on.
#include "net/rollback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/fight.h"
#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/numeric.h"
#include "engine/startup.h"
#include "support/fixtures.h"

namespace knl::net {
namespace {

using test::RecordingShell;

// A game on the fixture sheet with a bout just begun.
struct Bout {
  explicit Bout(std::uint64_t seed = 5) : rnd(seed), g(rnd, shell) {
    std::string error;
    EXPECT_TRUE(Startup(g, test::FixtureSheetFile(), &error)) << error;
    ClickBegin(g);
  }
  void RunTick(const TickInput& p1, const TickInput& p2) {
    Deliver(p1, g.s);
    Deliver(p2, g.s);
    FightTick(g);
  }
  SplitMixRandom rnd;
  RecordingShell shell;
  Game g;
};

// Both players' keys by tick: Player 1 kicks, Player 2 walks in and punches.
std::map<std::int64_t, TickInput> Keys(int player) {
  std::map<std::int64_t, TickInput> keys;
  auto at = [&](std::int64_t t, int code, bool down) { keys[t].Add(code, down); };
  if (player == 0) {
    for (std::int64_t t = 16; t < 80; t += 9) {
      at(t, vk::kNumpad2, true);
      at(t + 3, vk::kNumpad2, false);
    }
  } else {
    at(14, vk::kG, true);
    at(22, vk::kG, false);
    for (std::int64_t t = 24; t < 80; t += 7) {
      at(t, vk::kX, true);
      at(t + 2, vk::kX, false);
    }
  }
  return keys;
}

TickInput KeysAt(const std::map<std::int64_t, TickInput>& keys, std::int64_t t) {
  const auto it = keys.find(t);
  return it == keys.end() ? TickInput{} : it->second;
}

void ExpectSameGame(const Bout& a, const Bout& b) {
  EXPECT_EQ(std::memcmp(&a.g.s, &b.g.s, sizeof a.g.s), 0);
  EXPECT_EQ(a.rnd.State(), b.rnd.State());
  EXPECT_TRUE(a.g.v.Main.Pixels() == b.g.v.Main.Pixels());
}

TEST(EngineSeams, TheFightTickAloneLeavesTheMatchEndToItsCaller) {
  Bout b;
  b.g.s.Countdown = 0;
  b.g.s.Over = 0;
  // Player 2 lies at life 1 and Player 1 stands: this tick knocks it out.
  b.g.s.Act[1] = Down;
  b.g.s.Life[1] = 1;
  b.g.s.Pose[1] = 13;
  b.g.s.ActFrame[1] = 3;
  FightTick(b.g);
  EXPECT_EQ(b.g.s.Over, 2);
  EXPECT_TRUE(b.g.controls.Timer1);
  EXPECT_TRUE(b.shell.messages.empty());
  EXPECT_EQ(b.g.s.Wins[0], 0);
  MatchEnd(b.g);
  EXPECT_EQ(b.g.s.Wins[0], 1);
}

TEST(EngineSeams, TheGeneratorsStateReplaysItsNumbers) {
  SplitMixRandom r(99);
  r.Rnd();
  const std::uint64_t saved = r.State();
  const float first = r.Rnd(), second = r.Rnd();
  r.SetState(saved);
  EXPECT_EQ(r.Rnd(), first);
  EXPECT_EQ(r.Rnd(), second);
}

// The host's view: Player 2's inputs arrive `lag` ticks late.
class CorrectedBout : public ::testing::TestWithParam<int> {};

TEST_P(CorrectedBout, EndsWhereTheBoutOnKnownInputsEnds) {
  const int lag = GetParam();
  const auto p1 = Keys(0), p2 = Keys(1);
  Bout straight, guessed;
  Rollback rollback(guessed.g, guessed.rnd, [&](std::int64_t, const TickInput& a, const TickInput& b, bool) {
    guessed.RunTick(a, b);
  });
  rollback.StartBout(1);
  int replayed = 0;
  for (std::int64_t t = 1; t <= 90; ++t) {
    straight.RunTick(KeysAt(p1, t), KeysAt(p2, t));
    if (t - lag >= 1) rollback.Inputs().Add(1, t - lag, KeysAt(p2, t - lag));
    replayed += rollback.Correct();
    rollback.Inputs().Add(0, t, KeysAt(p1, t));
    ASSERT_TRUE(rollback.CanRun(1));
    rollback.RunNext();
  }
  for (std::int64_t t = 91 - lag; t <= 90; ++t) rollback.Inputs().Add(1, t, KeysAt(p2, t));
  replayed += rollback.Correct();
  EXPECT_GT(replayed, 0);
  EXPECT_EQ(rollback.Confirmed(), 90);
  ExpectSameGame(straight, guessed);
}

INSTANTIATE_TEST_SUITE_P(Lags, CorrectedBout, ::testing::Values(1, 3, 8));

TEST(Rollback, GuessesStopAfterEightTicks) {
  Bout b;
  Rollback rollback(b.g, b.rnd,
                    [&](std::int64_t, const TickInput& p1, const TickInput& p2, bool) { b.RunTick(p1, p2); });
  rollback.StartBout(1);
  for (int t = 1; t <= kMaxPrediction; ++t) {
    ASSERT_TRUE(rollback.CanRun(1)) << t;
    rollback.Inputs().Add(0, t, TickInput{});
    rollback.RunNext();
  }
  EXPECT_FALSE(rollback.CanRun(1));
  EXPECT_EQ(rollback.Confirmed(), 0);
  rollback.Inputs().Add(1, 1, TickInput{});
  EXPECT_TRUE(rollback.CanRun(1));
  EXPECT_EQ(rollback.Confirmed(), 1);
}

TEST(Rollback, AWrongGuessIsSettledOnlyOnceRunAgain) {
  Bout b;
  std::vector<bool> replays;
  Rollback rollback(b.g, b.rnd, [&](std::int64_t, const TickInput& p1, const TickInput& p2, bool replay) {
    replays.push_back(replay);
    b.RunTick(p1, p2);
  });
  rollback.StartBout(1);
  for (int t = 1; t <= 5; ++t) {
    rollback.Inputs().Add(0, t, TickInput{});
    rollback.RunNext();
  }
  rollback.Inputs().Add(1, 1, TickInput{});
  TickInput walk;
  walk.Add(vk::kG, true);
  rollback.Inputs().Add(1, 2, walk);
  EXPECT_EQ(rollback.Confirmed(), 1);
  const int presents = b.shell.presents;
  EXPECT_EQ(rollback.Correct(), 4);  // ticks 2 to 5 again
  EXPECT_EQ(b.shell.presents, presents) << "ticks run again present nothing";
  EXPECT_EQ(rollback.Confirmed(), 2);
  EXPECT_EQ(std::count(replays.begin(), replays.end(), true), 4);
  EXPECT_EQ(b.g.s.KeyAct[1], WalkRight);
}

TEST(Rollback, AGuessedKnockOutThatTheRealKeysUndoGoesOn) {
  Bout b;
  b.g.s.Countdown = 0;
  b.g.s.Act[1] = Down;
  b.g.s.Life[1] = 1;
  b.g.s.Pose[1] = 13;
  b.g.s.ActFrame[1] = 3;
  b.g.s.ActFrame[0] = ToInt(b.g.s.CancelAt[Stand] + 1);
  ASSERT_LT(b.g.s.ActFrame[0], b.g.s.ActLen[Stand]);
  Rollback rollback(b.g, b.rnd,
                    [&](std::int64_t, const TickInput& p1, const TickInput& p2, bool) { b.RunTick(p1, p2); });
  rollback.StartBout(1);
  rollback.Inputs().Add(1, 1, TickInput{});
  rollback.RunNext();  // Player 1's keys still unknown: guessed standing, so Player 2 is out
  EXPECT_EQ(b.g.s.Over, 2);
  TickInput kick;
  kick.Add(vk::kNumpad2, true);
  rollback.Inputs().Add(0, 1, kick);
  EXPECT_EQ(rollback.Correct(), 1);
  EXPECT_EQ(b.g.s.Over, 0) << "a kicking opponent holds the knock-out back";
  EXPECT_EQ(b.g.s.Act[0], Kick);
  EXPECT_EQ(rollback.Confirmed(), 1);
}

TEST(Rollback, TheSyncTestsReplayNeedsItsSnapshots) {
  Bout b;
  Rollback rollback(b.g, b.rnd,
                    [&](std::int64_t, const TickInput& p1, const TickInput& p2, bool) { b.RunTick(p1, p2); });
  rollback.StartBout(1);
  for (int t = 1; t <= 3; ++t) {
    rollback.Inputs().Add(0, t, TickInput{});
    rollback.Inputs().Add(1, t, TickInput{});
    rollback.RunNext();
  }
  EXPECT_TRUE(rollback.Replay(3));
  EXPECT_FALSE(rollback.Replay(4)) << "no snapshot before the bout's first tick";
  EXPECT_FALSE(rollback.Replay(0));
}

TEST(InputLog, AnInputIsKnownOnceAndNeverChanges) {
  InputLog log;
  TickInput punch;
  punch.Add(vk::kX, true);
  EXPECT_EQ(log.Add(1, 2, punch), InputLog::Added::New);
  EXPECT_EQ(log.KnownUpTo(1), 0) << "tick 1 is still missing";
  EXPECT_EQ(log.Add(1, 1, TickInput{}), InputLog::Added::New);
  EXPECT_EQ(log.KnownUpTo(1), 2);
  EXPECT_EQ(log.Add(1, 2, punch), InputLog::Added::Known) << "a repeated input";
  EXPECT_EQ(log.Add(1, 2, TickInput{}), InputLog::Added::Conflict) << "a forged change";
  EXPECT_EQ(log.Get(1, 2), punch);
  EXPECT_EQ(log.Add(1, 2 + InputLog::kWindow, punch), InputLog::Added::OutOfWindow);
  EXPECT_FALSE(log.Known(0, 1));
}

}  // namespace
}  // namespace knl::net
