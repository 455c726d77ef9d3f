/*
 * Drives the selection screen through its timer tick and menu handlers, then checks the game
 * state, the menu checks, the drawn pixels and what the recording shell received. gtest builds the
 * fixture anew for each test, so settings do not carry over from one to the next. The menu tests
 * read their results straight after the click, while the label and pose tests run Timer2Tick
 * first, as that draws the frame they look at.
 */
#include "engine/select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/match.h"
#include "engine/menus.h"
#include "gfx/font.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

using test::FixtureColour;

class Selection : public testing::Test {
 protected:
  // Main's label box of fighter p equals the backdrop with exactly these two lines on it.
  void ExpectLabel(int p, const std::string& line1, const std::string& line2) {
    // For X 352 the box spans x 336 to 455 and for X 224 it spans 208 to 327, so the two labels do
    // not overlap.
    const int x0 = g.s.X[p] - 16;
    Surface want;
    want.Resize(640, 400);
    BitBlt(want, 0, 0, 640, 400, g.v.Back, 0, 0, SRCCOPY);
    want.FontName = std::string(kPGothic);
    want.ForeColor = Palette(15);
    want.PrintAt(x0, 192, line1);
    want.PrintAt(x0, 208, line2);
    // ASSERT leaves this helper at the first wrong pixel, which spares a failing test up to 4800
    // messages.
    for (int y = 192; y < 232; ++y)
      for (int x = x0; x < x0 + 120; ++x)
        ASSERT_EQ(g.v.Main.PixelAt(x, y), want.PixelAt(x, y)) << "label " << p << " at " << x << "," << y;
  }

  test::StartedGame t;
  // Both references reach into t, which must stay declared above them.
  Game& g = t.g;
  GameState& s = t.g.s;
};

TEST_F(Selection, StartUpOpensTheScreen) {
  EXPECT_TRUE(g.controls.Timer2);
  EXPECT_FALSE(g.controls.Timer1);
  EXPECT_EQ(s.X[0], 352);
  EXPECT_EQ(s.Y[0], 128);
  EXPECT_EQ(s.X[1], 224);
  EXPECT_EQ(s.Y[1], 128);
  EXPECT_EQ(s.Face[0], -1);
  EXPECT_EQ(s.Face[1], 1);
  EXPECT_EQ(g.v.Main.FontName, std::string(kPGothic));
  // The heading is on the screen; the title's scratch glyphs are not.
  auto differs = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 640; ++x) n += g.v.Main.PixelAt(x, y) != g.v.Back.PixelAt(x, y);
    return n;
  };
  EXPECT_GT(differs(48, 64), 0);
  EXPECT_GT(differs(80, 96), 0);
  EXPECT_EQ(differs(0, 48), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(g.v.Main.PixelAt(x, y), g.v.Back.PixelAt(x, y));
}

TEST_F(Selection, FightersBreatheThroughTheStance) {
  std::vector<int> poses[2];
  for (int i = 0; i < 6; ++i) {
    Timer2Tick(g);
    for (int p = 0; p < 2; ++p) poses[p].push_back(s.Pose[p]);
  }
  // Less 15, fighter 0's poses are 1, 2, 1, 0, 1, 2, the same four-step cycle as fighter 1's.
  EXPECT_EQ(poses[0], (std::vector<int>{16, 17, 16, 15, 16, 17}));  // facing left: the mirrored half
  EXPECT_EQ(poses[1], (std::vector<int>{1, 2, 1, 0, 1, 2}));
  EXPECT_EQ(t.shell.presents, 6);
  EXPECT_EQ(s.X[0], 352);
  EXPECT_EQ(s.Y[1], 128);
}

TEST_F(Selection, LabelsNameCharacterControlAndWins) {
  Timer2Tick(g);
  ExpectLabel(0, "KOTETHU play", "Victory: 0");
  ExpectLabel(1, "KOTETHU play", "Victory: 0");

  ClickPlayer1(g, Zan);
  ClickCom(g, 2);
  s.Wins[1] = 12;
  Timer2Tick(g);
  ExpectLabel(0, "ZAN     play", "Victory: 0");
  ExpectLabel(1, "KOTETHU comP", "Victory: 12");
  // The new character is drawn at once, in the same pose.
  EXPECT_EQ(g.v.Main.PixelAt(352 + 30, 128 + 30), FixtureColour(Zan, s.Pose[0]));
}

TEST_F(Selection, AFrameLeftByAMatchRejoinsTheCycle) {
  // 8 lies outside the four-step cycle; one tick brings the frame to 1 and the pose to 16, the
  // pose a fresh screen shows after its first tick.
  s.ActFrame[0] = 8;
  Timer2Tick(g);
  EXPECT_EQ(s.ActFrame[0], 1);
  EXPECT_EQ(s.Pose[0], 16);
}

TEST_F(Selection, ComputerMenuSetsBothSidesAndMovesTheCheck) {
  struct Case {
    int n, cpu0, cpu1;
  };
  // Bit p of the item number hands fighter p to the computer: 2 is binary 10, so Cpu is 0 and 1.
  // Item 3 comes twice because a repeated click must not toggle the check off.
  for (const Case& c : {Case{1, 1, 0}, Case{2, 0, 1}, Case{3, 1, 1}, Case{3, 1, 1}, Case{0, 0, 0}}) {
    ClickCom(g, c.n);
    EXPECT_EQ(s.Cpu[0], c.cpu0);
    EXPECT_EQ(s.Cpu[1], c.cpu1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.controls.com[i], i == c.n) << "item " << i;
    EXPECT_EQ(t.shell.last.com[c.n], true);
  }
}

TEST_F(Selection, CharacterMenusMoveTheirChecks) {
  ClickPlayer1(g, Myu);
  ClickPlayer2(g, Zan);
  ClickPlayer2(g, Zan);
  EXPECT_EQ(s.Chara[0], Myu);
  EXPECT_EQ(s.Chara[1], Zan);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g.controls.player1[i], i == Myu);
    EXPECT_EQ(g.controls.player2[i], i == Zan);
  }
}

TEST_F(Selection, SettingsAreLockedDuringAMatch) {
  ClickBegin(g);
  ClickCom(g, 3);
  ClickPlayer1(g, Zan);
  EXPECT_EQ(s.Cpu[0], 0);
  EXPECT_EQ(s.Chara[0], Kotethu);
  EXPECT_TRUE(g.controls.com[0]);
}

TEST_F(Selection, EndQuits) {
  ClickEnd(g);
  EXPECT_EQ(t.shell.quits, 1);
}

}  // namespace
}  // namespace knl
