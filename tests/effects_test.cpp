#include "engine/effects.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/fight.h"
#include "engine/match.h"
#include "tests/support/fixtures.h"

namespace knl {
namespace {

using test::FixtureColour;
using test::ScriptedRandom;

class Effects : public testing::Test {
 protected:
  Effects() {
    test::MakeFixtureSheet(v.Chra);
    v.Back.Resize(640, 400);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) v.Back.Row(y)[x] = Palette(4);
    v.Main.Resize(640, 400);
    v.Main.FillMode = FillStyle::Solid;
    BitBlt(v.Main, 0, 0, 640, 400, v.Back, 0, 0, SRCCOPY);
    for (int y = 384; y < 400; ++y)
      for (int x = 0; x < 640; ++x) v.Main.Row(y)[x] = Palette(12);  // a stand-in status bar
    s.X[0] = 300, s.Y[0] = 200, s.Face[0] = -1, s.Chara[0] = Zan;
    s.X[1] = 200, s.Y[1] = 200, s.Face[1] = 1, s.Chara[1] = Myu;
    s.Pose[0] = 29, s.Pose[1] = 14;
  }
  int Count(Rgb colour, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 400) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += v.Main.PixelAt(x, y) == colour;
    return n;
  }
  GameState s{};
  Surfaces v;
};

TEST_F(Effects, SparkIsAWhiteDiscInALightRedRimOnTheHitFighter) {
  s.P = 1;
  s.SparkOn[1] = 1;
  DrawSpark(s, v.Main);
  EXPECT_EQ(s.SparkOn[1], 0);
  EXPECT_EQ(v.Main.PixelAt(232, 216), Palette(15));
  EXPECT_EQ(v.Main.PixelAt(232 + 12, 216), Palette(12));
  EXPECT_EQ(v.Main.PixelAt(232, 216 - 12), Palette(12));
  EXPECT_EQ(v.Main.PixelAt(232 + 14, 216), Palette(4));
  EXPECT_EQ(Count(Palette(15), 300, 0, 640, 384), 0);  // nothing on the other fighter
}

TEST_F(Effects, ZanAuraRingsTheAttackerAndInvertsItsFigure) {
  s.P = 0;
  s.SpecialOn[0] = 1;
  BitBlt(v.Main, 300, 200, 64, 64, v.Chra, 64 * 29, 128 * Zan + 64, SRCAND);
  BitBlt(v.Main, 300, 200, 64, 64, v.Chra, 64 * 29, 128 * Zan, SRCINVERT);
  ScriptedRandom rnd;
  DrawSpecial(s, v, rnd, Zan);
  EXPECT_EQ(s.SpecialOn[0], 0);
  EXPECT_EQ(s.Other, 1);
  EXPECT_EQ(v.Main.PixelAt(332 + 31, 232), Palette(9));   // outer ring at the cell's right edge
  EXPECT_EQ(v.Main.PixelAt(332, 232 - 31), Palette(9));   // and its top edge
  EXPECT_EQ(v.Main.PixelAt(332 + 30, 232), Palette(11));  // inner ring
  EXPECT_EQ(v.Main.PixelAt(332 + 20, 232), Palette(15));  // white disc
  EXPECT_EQ(v.Main.PixelAt(300 + 24, 200 + 20), FixtureColour(Zan, 29) ^ 0xFFFFFF);
  EXPECT_EQ(rnd.Draws(), 0u);
}

TEST_F(Effects, MyuFlurryLandsFiveSparksOnTheOpponent) {
  s.P = 0;
  s.SpecialOn[0] = 1;
  // Five centres from (r1, r2) pairs; 0 and the largest numbers reach the ends of the range.
  ScriptedRandom rnd({0.0f, 0.0f, 0.99999994f, 0.99999994f, 0.5f, 0.5f, 0.25f, 0.75f, 0.75f, 0.25f});
  DrawSpecial(s, v, rnd, Myu);
  EXPECT_EQ(rnd.Draws(), 10u);
  EXPECT_EQ(s.SpecialOn[0], 0);
  // Opponent (fighter 1) at (200, 200): centres x 212..252, y 206..226.
  EXPECT_EQ(v.Main.PixelAt(212, 206), Palette(15));
  EXPECT_EQ(v.Main.PixelAt(212 - 8, 206), Palette(12));
  EXPECT_EQ(v.Main.PixelAt(232, 216), Palette(15));
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) {
      const Rgb p = v.Main.PixelAt(x, y);
      if (y >= 384 || (p != Palette(12) && p != Palette(15))) continue;
      EXPECT_TRUE(x >= 212 - 9 && x <= 252 + 9 && y >= 206 - 9 && y <= 226 + 9) << x << "," << y;
    }
}

TEST_F(Effects, KotethuFlashWhitensTheStageButNotTheStatusBar) {
  s.P = 1;
  s.Chara[1] = Kotethu;
  s.SpecialOn[1] = 1;
  Surface flash;
  int presents = 0;
  v.Main.SetPresentHook([&] {
    if (presents++ == 0) flash = v.Main;
  });
  ScriptedRandom rnd;
  DrawSpecial(s, v, rnd, Kotethu);
  EXPECT_EQ(presents, 10);
  EXPECT_EQ(s.SpecialOn[1], 0);
  EXPECT_EQ(s.P, 2);  // the fighters were drawn again
  // The flash: the stage area white, the figures inverted, the rest untouched.
  EXPECT_EQ(flash.PixelAt(8, 0), Palette(15));
  EXPECT_EQ(flash.PixelAt(631, 383), Palette(15));
  EXPECT_EQ(flash.PixelAt(7, 100), Palette(4));
  EXPECT_EQ(flash.PixelAt(632, 100), Palette(4));
  EXPECT_EQ(flash.PixelAt(300, 384), Palette(12));
  EXPECT_EQ(flash.PixelAt(300 + 24, 220), FixtureColour(Zan, 29) ^ 0xFFFFFF);
  EXPECT_EQ(flash.PixelAt(200 + 24, 220), FixtureColour(Kotethu, 14) ^ 0xFFFFFF);
  EXPECT_EQ(flash.PixelAt(300 + 2, 202), Palette(15));  // the cell's black background stays white
  // Afterwards the stage is back, with both fighters drawn again; the bar is as it was.
  EXPECT_EQ(Count(Palette(15), 0, 0, 640, 384), 0);
  EXPECT_EQ(Count(Palette(12), 0, 384, 640, 400), 640 * 16);
  EXPECT_EQ(v.Main.PixelAt(224, 220), FixtureColour(Kotethu, 14));
}

TEST(EffectsLoop, KotethuFlashEndsTheLoopAndTheOtherFlagWaitsATick) {
  test::StartedGame t;
  GameState& s = t.g.s;
  ClickBegin(t.g);
  s.SpecialOn[0] = 1;  // Player 1 is KOTETHU
  s.SparkOn[1] = 1;
  const int presents = t.shell.presents;
  Timer1Tick(t.g);
  EXPECT_EQ(t.shell.presents - presents, 11);  // ten for the flash, one for the tick
  EXPECT_EQ(s.SpecialOn[0], 0);
  EXPECT_EQ(s.SparkOn[1], 1);
  Timer1Tick(t.g);
  EXPECT_EQ(s.SparkOn[1], 0);
}

}  // namespace
}  // namespace knl
