#include "engine/compositor.h"

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

namespace knl {
namespace {

using test::FixtureColour;

// The fixture figure is a 16 x 24 block at (24, 20) of its cell.
constexpr int kFigX = 24, kFigY = 20, kFigW = 16, kFigH = 24;

class Compositor : public testing::Test {
 protected:
  Compositor() {
    test::MakeFixtureSheet(v.Chra);
    v.Back.Resize(640, 400);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) v.Back.Row(y)[x] = MakeRgb(x & 255, y & 255, 77);
    v.Main.Resize(640, 400);
    BitBlt(v.Main, 0, 0, 640, 400, v.Back, 0, 0, SRCCOPY);
    s.Face[0] = -1;
    s.Face[1] = 1;
  }
  // Whether Main shows the figure of a character and column with its top-left at (x, y).
  bool FigureAt(int x, int y, int chara, int column) const {
    for (int j = 0; j < kFigH; ++j)
      for (int i = 0; i < kFigW; ++i)
        if (v.Main.PixelAt(x + kFigX + i, y + kFigY + j) != FixtureColour(chara, column)) return false;
    return true;
  }
  bool ShadowAt(int x, int y) const {
    for (int j = 0; j < kFigH; ++j)
      for (int i = 0; i < kFigW; ++i)
        if (v.Main.PixelAt(x + kFigX + i, y + kFigY + j) != 0) return false;
    return true;
  }
  bool MainEqualsBackOutside(int x0, int y0, int x1, int y1) const {
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) {
        if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
        if (v.Main.PixelAt(x, y) != v.Back.PixelAt(x, y)) return false;
      }
    return true;
  }

  GameState s{};
  Surfaces v;
};

TEST_F(Compositor, MovesTurnsAndCastsShadows) {
  s.Dx[0] = 352, s.Dy[0] = 128, s.Pose[0] = 3, s.Chara[0] = Myu;
  s.Dx[1] = 224, s.Dy[1] = 128, s.Pose[1] = 20, s.Chara[1] = Zan;
  const std::uint64_t blits = v.Main.BlitCount();
  DrawFighters(s, v);
  EXPECT_EQ(v.Main.BlitCount() - blits, 10u);
  EXPECT_EQ(s.P, 2);
  EXPECT_EQ(s.X[0], 352);
  EXPECT_EQ(s.Y[0], 128);
  EXPECT_EQ(s.Pose[0], 18);  // facing left: the other half of the sheet
  EXPECT_EQ(s.Pose[1], 20);  // facing right: its own column
  EXPECT_EQ(s.ShadowX[0], 339);
  EXPECT_EQ(s.ShadowY[0], 102);
  EXPECT_EQ(s.ShadowX[1], 237);
  EXPECT_EQ(s.ShadowY[1], 102);
  EXPECT_TRUE(FigureAt(352, 128, Myu, 18));
  EXPECT_TRUE(FigureAt(224, 128, Zan, 20));
  // The shadows show where no sprite covers them.
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(v.Main.PixelAt(339 + kFigX, 102 + kFigY + j), 0u);
    EXPECT_EQ(v.Main.PixelAt(237 + kFigX, 102 + kFigY + j), 0u);
  }
  // Dx and Dy are left for the caller to clear.
  EXPECT_EQ(s.Dx[0], 352);
}

TEST_F(Compositor, ErasesTheOldCellsFromTheBackdrop) {
  s.Dx[0] = 300, s.Dy[0] = 200;
  s.Dx[1] = 100, s.Dy[1] = 200;
  DrawFighters(s, v);
  s.Dx[0] = 8, s.Dy[0] = 0;
  s.Dx[1] = -8, s.Dy[1] = 0;
  s.Pose[0] = 4, s.Pose[1] = 4;  // loaded again for the frame
  DrawFighters(s, v);
  EXPECT_EQ(s.X[0], 308);
  EXPECT_EQ(s.X[1], 92);
  EXPECT_TRUE(FigureAt(308, 200, Kotethu, 19));
  EXPECT_TRUE(FigureAt(92, 200, Kotethu, 4));
  // Nothing of the first images is left: outside the new cells Main is the backdrop.
  Surfaces expect;
  expect.Main = v.Back;
  for (int p = 0; p < 2; ++p) {
    for (int y = s.ShadowY[p]; y < s.ShadowY[p] + 64; ++y)
      for (int x = s.ShadowX[p]; x < s.ShadowX[p] + 64; ++x) expect.Main.Row(y)[x] = v.Main.PixelAt(x, y);
    for (int y = s.Y[p]; y < s.Y[p] + 64; ++y)
      for (int x = s.X[p]; x < s.X[p] + 64; ++x) expect.Main.Row(y)[x] = v.Main.PixelAt(x, y);
  }
  EXPECT_EQ(expect.Main.Pixels(), v.Main.Pixels());
}

TEST_F(Compositor, ShadowPositionsRoundToTheNearestPixel) {
  struct Case {
    int x, y, sx, sy;
  };
  const Case cases[] = {{288, 200, 288, 160}, {120, 200, 154, 160}, {291, 0, 290, 0},
                        {292, 0, 291, 0},     {352, 128, 339, 102}, {-30, 250, 34, 200}};
  for (const Case& c : cases) {
    GameState t{};
    t.Dx[0] = static_cast<Int>(c.x);
    t.Dy[0] = static_cast<Int>(c.y);
    DrawFighters(t, v);
    EXPECT_EQ(t.ShadowX[0], c.sx) << c.x;
    EXPECT_EQ(t.ShadowY[0], c.sy) << c.y;
  }
}

TEST_F(Compositor, FacingTurnsPosesIntoColumns) {
  struct Case {
    int face, pose, column;
  };
  const Case cases[] = {{1, 3, 3}, {-1, 3, 18}, {0, 3, 3}, {1, 20, 20}, {-1, 20, 5}, {-1, 29, 14}};
  for (const Case& c : cases) {
    GameState t{};
    t.Face[0] = static_cast<Int>(c.face);
    t.Pose[0] = static_cast<Int>(c.pose);
    DrawFighters(t, v);
    EXPECT_EQ(t.Pose[0], c.column) << "face " << c.face << " pose " << c.pose;
  }
  // A second run before the pose is loaded again turns a left-facing fighter back.
  GameState t{};
  t.Face[0] = -1;
  t.Pose[0] = 2;
  DrawFighters(t, v);
  DrawFighters(t, v);
  EXPECT_EQ(t.Pose[0], 2);
}

TEST_F(Compositor, PlayerTwoIsDrawnOverPlayerOneAndShadowsUnderBoth) {
  s.Dx[0] = 300, s.Dy[0] = 200, s.Chara[0] = Myu;
  s.Dx[1] = 304, s.Dy[1] = 200, s.Chara[1] = Zan;
  DrawFighters(s, v);
  EXPECT_EQ(v.Main.PixelAt(304 + kFigX, 200 + kFigY), FixtureColour(Zan, 0));
  EXPECT_EQ(v.Main.PixelAt(300 + kFigX, 200 + kFigY), FixtureColour(Myu, 15));
}

TEST_F(Compositor, CellsOffTheSurfaceAreClipped) {
  s.Dx[0] = 610, s.Dy[0] = 360;  // the figure's lower right corner hangs off the screen
  s.Dx[1] = -30, s.Dy[1] = -30;  // and the other's upper left
  DrawFighters(s, v);
  EXPECT_EQ(v.Main.Width(), 640);
  EXPECT_EQ(v.Main.PixelAt(639, 399), FixtureColour(Kotethu, 15));
  EXPECT_EQ(v.Main.PixelAt(633, 399), v.Back.PixelAt(633, 399));
  EXPECT_EQ(v.Main.PixelAt(0, 0), FixtureColour(Kotethu, 0));
  EXPECT_EQ(v.Main.PixelAt(-30 + kFigX + kFigW, 0), v.Back.PixelAt(-30 + kFigX + kFigW, 0));
}

TEST_F(Compositor, MissingCellsOfASmallSheetDrawNothing) {
  v.Chra.Resize(64, 64);  // no mask row at all
  s.Dx[0] = 300, s.Dy[0] = 200;
  s.Dx[1] = 100, s.Dy[1] = 200;
  DrawFighters(s, v);
  EXPECT_TRUE(MainEqualsBackOutside(0, 0, 0, 0));
}

}  // namespace
}  // namespace knl
