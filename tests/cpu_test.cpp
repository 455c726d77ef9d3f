/*
 * Runs CpuMove on hand-built states with scripted random draws and checks the action, frame and
 * facing it leaves. Ready builds a fighter that may act, and each test then overrides the few
 * fields it is about. The number of draws used shows where the decision ended: none before the
 * cancel point, one for a walk towards the opponent, two for backing away, three when the attack
 * cascade is reached.
 */
#include "engine/cpu.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/tables.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

using test::ScriptedRandom;

// A fighter that may act: standing at frame 1, past Stand's cancel point.
GameState Ready(int p, int dist, int dir) {
  GameState s{};
  FillActionTables(s);
  s.P = static_cast<Int>(p);
  s.Act[p] = Stand;
  s.ActFrame[p] = 1;
  s.Face[p] = 5;  // no facing the game uses, so the turn shows
  s.Dist = static_cast<Int>(dist);
  s.Dir = static_cast<Int>(dir);
  s.GuardRate[p] = 4;
  return s;
}

// The cascade read off as a table: start at step k, go down until one applies.
int CascadeResult(int dist, int k) {
  // The bounds overlap, so a step that does not apply falls through to a later one: at distance
  // 50, k = 2 skips Punch and Throw and gives Kick, while at 64 it ends in Stand.
  if (k <= 1 && dist > 32) return Special;
  if (k <= 2 && dist < 40) return Punch;
  if (k <= 3 && dist < 40) return Throw;
  if (k <= 4 && dist < 64) return Kick;
  return Stand;
}

// Pairs on either side of each bound: 32 and 33 for Special, 39 and 40 for Punch and Throw, 63 and
// 64 for Kick, 64 and 65 for the approach.
constexpr int kDists[] = {0, 32, 33, 39, 40, 63, 64, 65};
constexpr int kDirs[] = {-1, 0, 1};

int Toward(int dir) {
  return dir < 0 ? WalkLeft : WalkRight;
}
// Not the mirror of Toward at direction 0: both give WalkRight there.
int Away(int dir) {
  return dir > 0 ? WalkLeft : WalkRight;
}

TEST(CpuMove, FarOpponentIsApproachedAfterOneDraw) {
  for (int dir : kDirs) {
    for (int p : {0, 1}) {
      GameState s = Ready(p, 65, dir);
      ScriptedRandom rnd({0.99f});
      CpuMove(s, rnd);
      EXPECT_EQ(s.Act[p], Toward(dir)) << "dir " << dir;
      EXPECT_EQ(s.ActFrame[p], 1);  // the walk cycle runs on
      EXPECT_EQ(s.Face[p], dir);
      EXPECT_EQ(rnd.Draws(), 1u);
    }
  }
}

TEST(CpuMove, CascadeOverDistanceDirectionAndDraw) {
  for (int dist : kDists) {
    for (int dir : kDirs) {
      for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(testing::Message() << "dist " << dist << " dir " << dir << " k " << k);
        GameState s = Ready(0, dist, dir);
        s.ActFrame[0] = 2;
        // r1 passes the walk-in test, r2 the guard test (opponent stands), r3 picks step k.
        ScriptedRandom rnd({0.5f, 0.0f, (k - 1) / 5.0f + 0.1f});
        // For k = 3 the third draw is 0.5, the middle of the fifth from 0.4 to 0.6, so rounding
        // cannot tip it into a neighbouring step.
        CpuMove(s, rnd);
        if (dist > 64) {
          EXPECT_EQ(s.Act[0], Toward(dir));
          EXPECT_EQ(rnd.Draws(), 1u);
          continue;
        }
        const int want = CascadeResult(dist, k);
        EXPECT_EQ(s.Act[0], want);
        EXPECT_EQ(s.ActFrame[0], want == Stand ? 2 : 0);  // attacks start at frame 0
        EXPECT_EQ(s.Face[0], dir);
        EXPECT_EQ(rnd.Draws(), 3u);
      }
    }
  }
}

TEST(CpuMove, OccasionalWalkInOnANearOpponent) {
  for (float r1 : {0.0f, 0.124f}) {
    GameState s = Ready(1, 10, -1);
    ScriptedRandom rnd({r1});
    CpuMove(s, rnd);
    EXPECT_EQ(s.Act[1], WalkLeft);
    EXPECT_EQ(rnd.Draws(), 1u);
  }
  GameState s = Ready(1, 10, -1);
  // The walk-in needs a draw below 0.125, so this one just misses it; the last 0.9 then picks step
  // 5, Stand.
  ScriptedRandom rnd({0.125f, 0.9f, 0.9f});
  CpuMove(s, rnd);
  EXPECT_EQ(s.Act[1], Stand);
  EXPECT_EQ(rnd.Draws(), 3u);
}

TEST(CpuMove, GuardDrawAgainstGuardRate) {
  struct Case {
    int opponent_pose, guard_rate;
    float r2;
    bool backs_away;
  };
  // The draw must be below the guard rate over 8: rate 6 gives 0.75, so 0.74 backs away and 0.75
  // does not. Pose 5 is not guarded against even at rate 8 with a draw of 0.
  const Case cases[] = {
      {6, 4, 0.49f, true},  {6, 4, 0.5f, false},   {6, 8, 0.99f, true},
      {5, 8, 0.0f, false},  {29, 5, 0.6f, true},  // a left-facing opponent's drawn column counts as it stands
      {15, 6, 0.74f, true}, {15, 6, 0.75f, false},
  };
  for (const Case& c : cases) {
    for (int dir : kDirs) {
      SCOPED_TRACE(testing::Message() << "pose " << c.opponent_pose << " rate " << c.guard_rate << " r2 "
                                      << c.r2 << " dir " << dir);
      GameState s = Ready(0, 50, dir);
      s.Pose[1] = static_cast<Int>(c.opponent_pose);
      s.GuardRate[0] = static_cast<Int>(c.guard_rate);
      ScriptedRandom rnd({0.5f, c.r2, 0.9f});
      CpuMove(s, rnd);
      if (c.backs_away) {
        EXPECT_EQ(s.Act[0], Away(dir));
        EXPECT_EQ(s.ActFrame[0], 1);
        EXPECT_EQ(rnd.Draws(), 2u);
      } else {
        EXPECT_EQ(s.Act[0], Stand);
        EXPECT_EQ(rnd.Draws(), 3u);
      }
    }
  }
}

TEST(CpuMove, NothingChangesBeforeTheCancelPoint) {
  for (int act : {Stand, Punch, Kick, Special, Down}) {
    GameState s = Ready(0, 10, 1);
    s.Act[0] = static_cast<Int>(act);
    // The cancel point itself is still too early; acting needs a later frame.
    s.ActFrame[0] = s.CancelAt[act];
    const GameState before = s;
    ScriptedRandom rnd;
    CpuMove(s, rnd);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << "action " << act;
    EXPECT_EQ(rnd.Draws(), 0u);
  }
}

}  // namespace
}  // namespace knl
