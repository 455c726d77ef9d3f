#include "engine/hits.h"

#include <gtest/gtest.h>

#include "engine/tables.h"

namespace knl {
namespace {

// Two fighters face to face, Player 2 on the left: both standing, full life.
struct Duel {
  Duel() {
    FillActionTables(s);
    Main.Resize(640, 400);
    for (int p = 0; p < 2; ++p) {
      s.Life[p] = 31;
      s.Y[p] = 200;
    }
    s.X[0] = 300, s.X[1] = 270;
    s.Face[0] = -1, s.Face[1] = 1;
    s.Toward[0] = -1, s.Toward[1] = 1;
    s.Dist = 30;
  }
  GameState s{};
  Surface Main;
};

struct HitCase {
  const char* name;
  int attacker_pose, attacker_act, dist, victim_face;
  int victim_act_after;  // -1: unchanged (Stand)
  bool spark, special, attacker_loses;
};

TEST(ResolveHits, WindowsByPoseAndDistance) {
  // The victim faces away (-1, like the attacker) unless a throw needs it to face the attacker:
  // a hit turns it toward the attacker, a throw leaves its facing alone.
  const HitCase cases[] = {
      {"punch in reach", 7, Punch, 39, -1, Hurt, true, false, false},
      {"punch out of reach", 7, Punch, 40, -1, -1, false, false, false},
      {"kick in reach", 8, Kick, 47, -1, Knockback, true, false, false},
      {"kick out of reach", 8, Kick, 48, -1, -1, false, false, false},
      {"special in reach", 14, Special, 95, -1, Knockback, false, true, true},
      {"special out of reach", 14, Special, 96, -1, -1, false, false, false},
      {"mirrored strike pose", 22, Punch, 10, -1, Hurt, true, false, false},  // 22 is pose 7 turned
      {"throw grip", 6, Throw, 39, 1, Thrown, false, false, false},
      {"mirrored throw grip", 21, Throw, 0, 1, Thrown, false, false, false},
      {"throw from behind", 6, Throw, 10, -1, -1, false, false, false},
      {"grip pose outside a throw", 6, Punch, 10, 1, -1, false, false, false},
      {"throw out of reach", 21, Throw, 40, 1, -1, false, false, false},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Duel d;
    d.s.Pose[0] = static_cast<Int>(c.attacker_pose);
    d.s.Act[0] = static_cast<Int>(c.attacker_act);
    d.s.Dist = static_cast<Int>(c.dist);
    d.s.Face[1] = static_cast<Int>(c.victim_face);
    ResolveHits(d.s, d.Main);
    EXPECT_EQ(d.s.Act[1], c.victim_act_after < 0 ? Stand : c.victim_act_after);
    if (c.victim_act_after == Hurt || c.victim_act_after == Knockback) {
      EXPECT_EQ(d.s.ActFrame[1], 0);
      EXPECT_EQ(d.s.Face[1], 1);
    } else {
      EXPECT_EQ(d.s.Face[1], c.victim_face);
    }
    EXPECT_EQ(d.s.SparkOn[1], c.spark ? 1 : 0);
    EXPECT_EQ(d.s.SpecialOn[0], c.special ? 1 : 0);
    EXPECT_EQ(d.s.Life[0], c.attacker_loses ? 30 : 31);
    EXPECT_EQ(d.s.P, 2);
  }
}

TEST(ResolveHits, WalkingAwayFromTheFacedSideGuards) {
  struct Case {
    int act, face;
    bool guards;
  };
  const Case cases[] = {
      {WalkLeft, 1, true},   {WalkRight, -1, true}, {WalkLeft, -1, false},
      {WalkRight, 1, false}, {WalkRight, 0, false}, {Stand, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "act " << c.act << " face " << c.face);
    Duel d;
    d.s.Pose[0] = 7;
    d.s.Act[0] = Punch;
    d.s.Act[1] = static_cast<Int>(c.act);
    d.s.Face[1] = static_cast<Int>(c.face);
    d.s.Pose[1] = 4;
    d.s.Dx[1] = -8;
    ResolveHits(d.s, d.Main);
    EXPECT_EQ(d.s.Act[1], c.guards ? c.act : Hurt);
    if (c.guards) {
      EXPECT_EQ(d.s.Pose[1], 10);
      EXPECT_EQ(d.s.Dx[1], 0);
      EXPECT_EQ(d.s.SparkOn[1], 0);
    }
  }
}

TEST(ResolveHits, GuardHasNoDistanceTestButAThrowStillTakesTheGuard) {
  Duel d;
  d.s.Dist = 300;
  d.s.Pose[0] = 8;
  d.s.Act[0] = Kick;
  d.s.Act[1] = WalkLeft;
  ResolveHits(d.s, d.Main);
  EXPECT_EQ(d.s.Pose[1], 10);

  Duel t;
  t.s.Pose[0] = 6;
  t.s.Act[0] = Throw;
  t.s.Act[1] = WalkLeft;
  ResolveHits(t.s, t.Main);
  EXPECT_EQ(t.s.Act[1], Thrown);
}

TEST(ResolveHits, GuardCascadesToTheOtherFighter) {
  Duel d;
  d.s.Pose[0] = 7;  // fighter 0 shows an attack pose while walking away
  d.s.Act[0] = WalkRight;
  d.s.Act[1] = WalkLeft;
  d.s.Pose[1] = 4;
  ResolveHits(d.s, d.Main);
  EXPECT_EQ(d.s.Pose[1], 10);
  EXPECT_EQ(d.s.Pose[0], 10);  // fighter 1's guard pose counts as an attack pose in its turn
}

TEST(ResolveHits, FighterZerosHitCancelsFighterOnesThrow) {
  Duel d;
  d.s.Pose[0] = 7;
  d.s.Act[0] = Punch;
  d.s.Pose[1] = 6;
  d.s.Act[1] = Throw;
  ResolveHits(d.s, d.Main);
  EXPECT_EQ(d.s.Act[1], Hurt);
  EXPECT_EQ(d.s.Act[0], Punch);  // the throw no longer grips

  // The other way round both land: fighter 0's throw is resolved first.
  Duel e;
  e.s.Pose[0] = 6;
  e.s.Act[0] = Throw;
  e.s.Pose[1] = 7;
  e.s.Act[1] = Punch;
  ResolveHits(e.s, e.Main);
  EXPECT_EQ(e.s.Act[1], Thrown);
  EXPECT_EQ(e.s.Act[0], Hurt);
}

TEST(ResolveHits, UntouchablePosesStopEverythingEvenTheEffect) {
  for (int victim_pose : {11, 12, 13, 14, 26, 28}) {
    Duel d;
    d.s.Pose[0] = 14;
    d.s.Act[0] = Special;
    d.s.Pose[1] = static_cast<Int>(victim_pose);
    ResolveHits(d.s, d.Main);
    EXPECT_EQ(d.s.Act[1], Stand) << victim_pose;
    EXPECT_EQ(d.s.SpecialOn[0], 0) << victim_pose;
    EXPECT_EQ(d.s.Life[0], 31) << victim_pose;
  }
}

TEST(ResolveHits, SpecialEffectShowsAgainstAGuard) {
  Duel d;
  d.s.Pose[0] = 14;
  d.s.Act[0] = Special;
  d.s.Act[1] = WalkLeft;
  ResolveHits(d.s, d.Main);
  EXPECT_EQ(d.s.Pose[1], 10);
  EXPECT_EQ(d.s.SpecialOn[0], 1);
  EXPECT_EQ(d.s.Life[0], 31);
}

TEST(TakeDamage, DownEntryFrameByActionAndLife) {
  struct Case {
    int act, life, entry;
  };
  // Entry frame 7 - f - (30 - life) \ 10, where f is the frame at which the action ends.
  const Case cases[] = {
      {Hurt, 31, 6},      {Hurt, 21, 6},   {Hurt, 20, 5},   {Hurt, 11, 5},   {Knockback, 31, 3},
      {Knockback, 10, 1}, {Thrown, 25, 5}, {Thrown, 15, 4}, {RingOut, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "act " << c.act << " life " << c.life);
    Duel d;
    d.s.P = 1;
    d.s.Act[1] = static_cast<Int>(c.act);
    d.s.ActFrame[1] = static_cast<Int>(d.s.ActLen[c.act] - 2);
    d.s.Life[1] = static_cast<Int>(c.life);
    TakeDamage(d.s, d.Main);
    EXPECT_EQ(d.s.Act[1], Down);
    EXPECT_EQ(d.s.Life[1], c.life - 1);
    // At life 1 the fighter holds the lying frame before its entry frame.
    EXPECT_EQ(d.s.ActFrame[1], c.life - 1 == 1 ? c.entry - 1 : c.entry);
    EXPECT_EQ(d.s.Seq[d.s.ActFrame[1]][Down], c.life - 1 == 1 ? 13 : d.s.Seq[c.entry][Down]);
  }
}

TEST(LoseLife, BlacksOutTheCellOfTheNewLife) {
  struct Case {
    int p, life_before, x;
  };
  const Case cases[] = {{0, 31, 560}, {0, 2, 328}, {0, 1, 328}, {1, 31, 72}, {1, 2, 304}, {1, 1, 304}};
  for (const Case& c : cases) {
    Duel d;
    for (int y = 384; y < 400; ++y) std::fill(d.Main.Row(y), d.Main.Row(y) + 640, Palette(12));
    d.s.P = static_cast<Int>(c.p);
    d.s.Life[c.p] = static_cast<Int>(c.life_before);
    LoseLife(d.s, d.Main);
    EXPECT_EQ(d.s.Life[c.p], std::max(1, c.life_before - 1));
    for (int x = c.x - 1; x <= c.x + 8; ++x) {
      const bool inside = x >= c.x && x < c.x + 8;
      EXPECT_EQ(d.Main.PixelAt(x, 384), inside ? 0u : Palette(12)) << "x " << x;
      EXPECT_EQ(d.Main.PixelAt(x, 399), inside ? 0u : Palette(12)) << "x " << x;
    }
    EXPECT_EQ(d.Main.PixelAt(c.x, 383), 0u);  // nothing above the bar
  }
}

TEST(KnockOutTest, LyingAtLifeOneWhileTheOpponentIsFree) {
  struct Case {
    int pose, life, other_act, other_life, over;
  };
  const Case cases[] = {
      {13, 1, Stand, 31, 1}, {28, 1, Punch, 31, 1}, {13, 1, Kick, 31, 0},   {13, 1, Down, 1, 1},
      {13, 2, Stand, 31, 0}, {12, 1, Stand, 31, 0}, {13, 1, Special, 5, 0},
  };
  for (const Case& c : cases) {
    Duel d;
    d.s.P = 0;
    d.s.Pose[0] = static_cast<Int>(c.pose);
    d.s.Life[0] = static_cast<Int>(c.life);
    d.s.Act[1] = static_cast<Int>(c.other_act);
    d.s.Life[1] = static_cast<Int>(c.other_life);
    KnockOutTest(d.s);
    EXPECT_EQ(d.s.Over, c.over) << c.pose << " " << c.life << " " << c.other_act;
  }
}

}  // namespace
}  // namespace knl
