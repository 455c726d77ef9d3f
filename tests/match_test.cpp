// Bouts played through the game's own handlers, without a window.
#include "engine/match.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/fight.h"
#include "engine/keyboard.h"
#include "engine/menus.h"
#include "engine/select.h"
#include "engine/startup.h"
#include "gfx/bmp.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

bool InHurtAction(int act) {
  return act == Hurt || act == Knockback || act == Thrown;
}

// A started game with the given characters, a match begun and its countdown over.
class Bout : public testing::Test {
 protected:
  void Begin(int chara0 = Kotethu, int chara1 = Kotethu) {
    ClickPlayer1(g, chara0);
    ClickPlayer2(g, chara1);
    for (int i = 0; i < 3; ++i) Timer2Tick(g);
    ClickBegin(g);
  }
  void BeginAndCountDown(int chara0 = Kotethu, int chara1 = Kotethu) {
    Begin(chara0, chara1);
    for (int i = 0; i < 13; ++i) Tick();
  }
  void Tick() {
    ASSERT_TRUE(g.controls.Timer1) << "no match running";
    Timer1Tick(g);
  }
  // Runs ticks while the match lasts, at most n.
  void TickWhileRunning(int n) {
    for (int i = 0; i < n && g.controls.Timer1; ++i) Timer1Tick(g);
  }
  // The attacker holds its key until the opponent is hit, then lets go; both settle.
  void Exchange(int attacker, int key) {
    KeyDown(s, key);
    for (int i = 0; i < 20 && !InHurtAction(s.Act[1 - attacker]); ++i) Tick();
    ASSERT_TRUE(InHurtAction(s.Act[1 - attacker])) << "the attack never landed";
    KeyUp(s, key);
    TickWhileRunning(40);
  }

  test::StartedGame t{7};
  Game& g = t.g;
  GameState& s = t.g.s;
};

struct ExchangeCase {
  const char* name;
  int chara0, chara1, attacker, key, x0, x1;
  int victim_loses, attacker_loses;
};

class Exchanges : public Bout, public testing::WithParamInterface<ExchangeCase> {};

TEST_P(Exchanges, CostTheRightNumberOfCells) {
  const ExchangeCase& c = GetParam();
  BeginAndCountDown(c.chara0, c.chara1);
  s.X[0] = static_cast<Int>(c.x0);
  s.X[1] = static_cast<Int>(c.x1);
  Exchange(c.attacker, c.key);
  const int victim = 1 - c.attacker;
  EXPECT_EQ(31 - s.Life[victim], c.victim_loses);
  EXPECT_EQ(31 - s.Life[c.attacker], c.attacker_loses);
  EXPECT_EQ(s.Act[victim], Stand);  // back on its feet
  EXPECT_TRUE(g.controls.Timer1);
}

INSTANTIATE_TEST_SUITE_P(
    Bouts, Exchanges,
    testing::Values(ExchangeCase{"Punch", Kotethu, Kotethu, 0, vk::kNumpad1, 300, 270, 2, 0},
                    ExchangeCase{"Player2Punch", Kotethu, Kotethu, 1, vk::kX, 300, 270, 2, 0},
                    ExchangeCase{"Kick", Kotethu, Kotethu, 0, vk::kNumpad2, 310, 270, 5, 0},
                    ExchangeCase{"Throw", Kotethu, Kotethu, 0, vk::kNumpad5, 300, 270, 3, 0},
                    ExchangeCase{"Player2Throw", Myu, Zan, 1, vk::kF, 300, 270, 3, 0},
                    ExchangeCase{"KotethuSpecial", Kotethu, Zan, 0, vk::kNumpad7, 350, 270, 5, 1},
                    ExchangeCase{"MyuSpecial", Myu, Kotethu, 0, vk::kNumpad7, 330, 270, 5, 1},
                    ExchangeCase{"ZanSpecial", Zan, Myu, 0, vk::kNumpad7, 320, 270, 5, 1},
                    ExchangeCase{"Player2ZanSpecial", Kotethu, Zan, 1, vk::kE, 320, 270, 5, 1}),
    [](const testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

TEST_F(Bout, SpecialOutOfReachFallsBackToStanding) {
  BeginAndCountDown(Zan, Kotethu);
  s.X[0] = 340;
  s.X[1] = 270;  // 70 apart: beyond ZAN's 64
  KeyDown(s, vk::kNumpad7);
  for (int i = 0; i < 12; ++i) {
    Tick();
    EXPECT_NE(s.Act[0], Special3);
  }
  EXPECT_EQ(s.Life[1], 31);
}

TEST_F(Bout, WalkingAwayGuardsAPunch) {
  BeginAndCountDown();
  s.X[0] = 300;
  s.X[1] = 270;
  KeyDown(s, vk::kD);  // Player 2 faces right and walks left: away from the attacker
  KeyDown(s, vk::kNumpad1);
  bool guarded = false;
  for (int i = 0; i < 6; ++i) {
    const Int x1 = s.X[1];
    Tick();
    if (s.Pose[1] % 15 == 10) {
      guarded = true;
      EXPECT_EQ(s.X[1], x1);  // a guarding fighter stands still
    }
  }
  EXPECT_TRUE(guarded);
  EXPECT_EQ(s.Life[1], 31);
}

TEST_F(Bout, NoInputDuringTheCountdownAndTheBannerSpellsFight) {
  KeyDown(s, vk::kNumpad6);  // held from before the match: taken up after the banner
  Begin();
  const char* expected[13] = {"", "", "F", "F", "I", "I", "G", "G", "H", "H", "T", "T", " "};
  for (int n = 0; n < 13; ++n) {
    Tick();
    EXPECT_EQ(s.X[0], 352) << "tick " << n + 1;
    EXPECT_EQ(s.Act[0], Stand) << "tick " << n + 1;
    // The banner cell shows exactly the letter printed over the backdrop.
    Surface want;
    want.Resize(8, 16);
    BitBlt(want, 0, 0, 8, 16, g.v.Back, 312, 160, SRCCOPY);
    want.FontName = g.v.Main.FontName;
    want.ForeColor = Palette(15);
    want.PrintAt(0, 0, expected[n]);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(g.v.Main.PixelAt(312 + x, 160 + y), want.PixelAt(x, y)) << "tick " << n + 1;
      }
    }
  }
  EXPECT_EQ(s.Countdown, 0);
  for (int n = 0; n < 3; ++n) Tick();
  EXPECT_GT(s.X[0], 352);
}

TEST_F(Bout, BeginSetsUpTheMatchAndTheStatusBar) {
  Begin();
  EXPECT_EQ(s.X[0], 352);
  EXPECT_EQ(s.X[1], 224);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(s.Y[p], 200);
    EXPECT_EQ(s.Life[p], 31);
    EXPECT_EQ(s.Act[p], Stand);
    EXPECT_GE(s.GuardRate[p], 4);
    EXPECT_LE(s.GuardRate[p], 8);
  }
  EXPECT_EQ(s.Countdown, 13);
  EXPECT_EQ(s.Over, 0);
  EXPECT_TRUE(g.controls.Timer1);
  EXPECT_FALSE(g.controls.Timer2);
  EXPECT_FALSE(g.controls.begin || g.controls.setc || g.controls.setp1 || g.controls.setp2);
  EXPECT_EQ(t.shell.last.Timer1, true);

  const Surface& Main = g.v.Main;
  auto lit = [&](int x0, Rgb colour) {
    int n = 0;
    for (int y = 384; y < 400; ++y)
      for (int x = x0; x < x0 + 8; ++x) n += Main.PixelAt(x, y) == colour;
    return n;
  };
  const int star = lit(72, Palette(12));
  EXPECT_GT(star, 0);
  for (int k = 0; k < 62; ++k) {
    const int x = 72 + 8 * k;
    if (k == 30 || k == 31) {
      EXPECT_EQ(lit(x, Palette(12)), 0) << "star " << k << " lies under the VS mark";
      EXPECT_GT(lit(x, Palette(15)), 0);
      EXPECT_EQ(lit(x, Palette(15)) + lit(x, 0), 128);
    } else {
      EXPECT_EQ(lit(x, Palette(12)), star) << "star " << k;
    }
  }
  // Begin again does nothing while the match runs.
  const GameState before = s;
  ClickBegin(g);
  EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
}

TEST_F(Bout, LostCellsAreBlackedOutFromTheOuterEnd) {
  BeginAndCountDown();
  s.X[0] = 300;
  s.X[1] = 270;
  Exchange(0, vk::kNumpad1);  // Player 2 loses two cells: 30 and 29
  auto black = [&](int x0) {
    for (int y = 384; y < 400; ++y)
      for (int x = x0; x < x0 + 8; ++x)
        if (g.v.Main.PixelAt(x, y) != 0) return false;
    return true;
  };
  EXPECT_TRUE(black(72));
  EXPECT_TRUE(black(80));
  EXPECT_FALSE(black(88));
  EXPECT_FALSE(black(560));  // Player 1's bar is whole
}

TEST_F(Bout, RingOutEmptiesTheLifeAndFallsThreeTicks) {
  BeginAndCountDown();
  s.X[0] = 450;
  KeyDown(s, vk::kNumpad6);
  for (int i = 0; i < 8 && s.Act[0] != RingOut; ++i) Tick();
  ASSERT_EQ(s.Act[0], RingOut);
  EXPECT_EQ(s.Life[0], 2);
  KeyUp(s, vk::kNumpad6);
  // The fall: the ring-out test runs again while the fighter is still on the floor line,
  // so it falls for three ticks; its life is 1 from the second on.
  std::vector<int> ys, lives;
  for (int i = 0; i < 3; ++i) {
    Tick();
    ys.push_back(s.Y[0]);
    lives.push_back(s.Life[0]);
  }
  EXPECT_EQ(ys, (std::vector<int>{212, 224, 236}));
  EXPECT_EQ(lives, (std::vector<int>{2, 1, 1}));
  EXPECT_EQ(s.Act[0], Down);
  TickWhileRunning(5);
  EXPECT_FALSE(g.controls.Timer1);
  ASSERT_EQ(t.shell.messages.size(), 1u);
  EXPECT_EQ(t.shell.messages[0], "P l a y e r 2  WIN !!");
  EXPECT_EQ(s.Wins[1], 1);
  EXPECT_EQ(s.Wins[0], 0);
}

TEST_F(Bout, KnockOutEndsTheMatchAndReturnsToTheSelectionScreen) {
  BeginAndCountDown();
  s.X[0] = 300;
  s.X[1] = 270;
  s.Life[1] = 3;
  KeyDown(s, vk::kNumpad1);
  for (int i = 0; i < 10 && s.Act[1] != Hurt; ++i) Tick();
  KeyUp(s, vk::kNumpad1);
  TickWhileRunning(20);
  ASSERT_FALSE(g.controls.Timer1);
  EXPECT_EQ(s.Over, 2);
  ASSERT_EQ(t.shell.messages.size(), 1u);
  EXPECT_EQ(t.shell.messages[0], "P l a y e r 1  WIN !!");
  EXPECT_EQ(t.shell.titles[0], "KARSTEneLUMDRA");
  EXPECT_EQ(s.Wins[0], 1);
  // Back on the selection screen, menus open again.
  EXPECT_TRUE(g.controls.Timer2);
  EXPECT_TRUE(g.controls.begin && g.controls.setc && g.controls.setp1 && g.controls.setp2);
  EXPECT_EQ(s.X[0], 352);
  EXPECT_EQ(s.Y[0], 128);
  for (int y = 384; y < 400; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(g.v.Main.PixelAt(x, y), g.v.Back.PixelAt(x, y));
  // A next match starts from there.
  ClickBegin(g);
  EXPECT_EQ(s.Life[1], 31);
  EXPECT_EQ(s.Y[0], 200);
}

TEST_F(Bout, BothDownInOneTickIsADraw) {
  BeginAndCountDown();
  for (int p = 0; p < 2; ++p) {
    s.Act[p] = Down;
    s.ActFrame[p] = 3;
    s.Life[p] = 1;
    s.Pose[p] = 13;
  }
  Tick();
  EXPECT_EQ(s.Over, 3);
  ASSERT_EQ(t.shell.messages.size(), 1u);
  EXPECT_EQ(t.shell.messages[0], "D R A W ! ! ");
  EXPECT_EQ(s.Wins[0] + s.Wins[1], 0);
}

TEST_F(Bout, KnockOutWaitsForTheOpponentToBeFree) {
  BeginAndCountDown();
  s.Act[1] = Down;
  s.ActFrame[1] = 3;
  s.Life[1] = 1;
  s.Pose[1] = 13;
  s.Act[0] = Kick;
  s.ActFrame[0] = 0;
  Tick();
  EXPECT_EQ(s.Over, 0);         // Player 1 is still kicking
  EXPECT_EQ(s.ActFrame[1], 3);  // the lying frame is held
  TickWhileRunning(6);
  EXPECT_EQ(s.Over, 2);
}

TEST(MatchEnd, WinCountStopsAtItsLargestValue) {
  test::StartedGame t;
  t.g.s.Wins[0] = 32767;
  ClickBegin(t.g);
  t.g.s.Over = 2;
  MatchEnd(t.g);
  EXPECT_EQ(t.g.s.Wins[0], 32767);
}

TEST(SmallSheet, LoadsAndAWatchedMatchRunsToItsEnd) {
  // Only KOTETHU's first image cell: every other cell is missing and shows nothing.
  Surface sheet;
  sheet.Resize(64, 64);
  const std::string file = testing::TempDir() + "knl-small-sheet-" + std::to_string(::getpid()) + ".bmp";
  std::string error;
  ASSERT_TRUE(SaveBitmapFile(sheet, file, &error)) << error;
  SplitMixRandom rnd(3);
  test::RecordingShell shell;
  Game g(rnd, shell);
  ASSERT_TRUE(Startup(g, file, &error)) << error;
  ClickCom(g, 3);
  ClickBegin(g);
  for (int i = 0; i < 20000 && g.controls.Timer1; ++i) Timer1Tick(g);
  EXPECT_FALSE(g.controls.Timer1);
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_TRUE(g.controls.Timer2);
}

TEST(ResultMessage, Texts) {
  EXPECT_EQ(ResultMessage(1), "P l a y e r 2  WIN !!");
  EXPECT_EQ(ResultMessage(2), "P l a y e r 1  WIN !!");
  EXPECT_EQ(ResultMessage(3), "D R A W ! ! ");
}

}  // namespace
}  // namespace knl
