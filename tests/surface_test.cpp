#include "gfx/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/font.h"

namespace knl {
namespace {

int CountPixels(const Surface& s, Rgb colour) {
  int n = 0;
  for (Rgb p : s.Pixels()) n += p == colour;
  return n;
}

// The bounding box of the pixels in a colour.
struct Box {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
Box BoundsOf(const Surface& s, Rgb colour) {
  Box b;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      if (s.PixelAt(x, y) != colour) continue;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
  }
  return b;
}

Surface Blank(int w = 64, int h = 32) {
  Surface s;
  s.Resize(w, h);
  return s;
}

TEST(DrawLine, FilledBoxIncludesBothCorners) {
  Surface s = Blank();
  s.DrawLine({0, 0}, {7, 15}, To::Absolute, Shape::FilledBox, Palette(12));
  EXPECT_EQ(CountPixels(s, Palette(12)), 128);

  Surface t = Blank();
  t.DrawLine({10, 20}, {8, -3}, To::Relative, Shape::FilledBox, Palette(12));
  const Box b = BoundsOf(t, Palette(12));
  EXPECT_EQ(CountPixels(t, Palette(12)), 9 * 4);
  EXPECT_EQ(b.x0, 10);
  EXPECT_EQ(b.x1, 18);
  EXPECT_EQ(b.y0, 17);
  EXPECT_EQ(b.y1, 20);
}

TEST(DrawLine, WallBandLeavesTheSideColumnsAlone) {
  Surface s = Blank(640, 400);
  s.DrawLine({8, 0}, {631, 250}, To::Absolute, Shape::FilledBox, Palette(4));
  for (int y : {0, 125, 250}) {
    EXPECT_EQ(s.PixelAt(7, y), 0u);
    EXPECT_EQ(s.PixelAt(8, y), Palette(4));
    EXPECT_EQ(s.PixelAt(631, y), Palette(4));
    EXPECT_EQ(s.PixelAt(632, y), 0u);
  }
  EXPECT_EQ(s.PixelAt(100, 251), 0u);
}

TEST(DrawLine, CurrentPointEndsAtTheRealEndPoint) {
  Surface s = Blank(640, 400);
  s.CurrentX = 555;
  s.CurrentY = 330.41174f;
  s.DrawLine({-470.58823f, 37.64706f}, To::Relative, Shape::FilledBox, Palette(7));
  EXPECT_FLOAT_EQ(s.CurrentX, 555 - 470.58823f);
  EXPECT_FLOAT_EQ(s.CurrentY, 330.41174f + 37.64706f);
  // The outline drawn back from there frames exactly the filled rectangle.
  s.DrawLine({470.58823f, -37.64706f}, To::Relative, Shape::Box, Palette(0));
  const int filled = CountPixels(s, Palette(7));
  const Box inside = BoundsOf(s, Palette(7));
  EXPECT_EQ(s.PixelAt(inside.x0 - 1, inside.y0 - 1), 0u);
  EXPECT_EQ(filled, (inside.x1 - inside.x0 + 1) * (inside.y1 - inside.y0 + 1));
  EXPECT_FLOAT_EQ(s.CurrentX, 555);
  EXPECT_FLOAT_EQ(s.CurrentY, 330.41174f);
}

TEST(DrawLine, ConsecutiveLinesCloseAPolygon) {
  Surface s = Blank(640, 400);
  s.DrawLine({160, 224}, {85, 330}, To::Absolute, Shape::Line, Palette(15));
  s.DrawLine({470, 0}, To::Relative, Shape::Line, Palette(15));
  s.DrawLine({480, 224}, To::Absolute, Shape::Line, Palette(15));
  s.DrawLine({-320, 0}, To::Relative, Shape::Line, Palette(15));
  EXPECT_FLOAT_EQ(s.CurrentX, 160);
  EXPECT_FLOAT_EQ(s.CurrentY, 224);
  for (auto [x, y] : {std::pair{160, 224}, {85, 330}, {555, 330}, {480, 224}, {300, 224}, {300, 330}}) {
    EXPECT_EQ(s.PixelAt(x, y), Palette(15)) << x << "," << y;
  }
}

TEST(DrawLine, ZeroLengthLineSetsOnePixelAndKeepsThePoint) {
  Surface s = Blank();
  s.DrawLine({5, 6}, {0, 0}, To::Relative, Shape::Line, Palette(15));
  EXPECT_EQ(CountPixels(s, Palette(15)), 1);
  EXPECT_FLOAT_EQ(s.CurrentX, 5);
  EXPECT_FLOAT_EQ(s.CurrentY, 6);
}

TEST(DrawLine, BoxOutlineFillsOnlyOnASolidSurface) {
  for (FillStyle style : {FillStyle::Transparent, FillStyle::Solid}) {
    Surface s = Blank();
    s.FillMode = style;
    s.FillColor = Palette(14);
    s.DrawLine({2, 2}, {9, 9}, To::Absolute, Shape::Box, Palette(15));
    EXPECT_EQ(CountPixels(s, Palette(15)), 28);
    EXPECT_EQ(CountPixels(s, Palette(14)), style == FillStyle::Solid ? 36 : 0);
  }
}

TEST(DrawLine, ClipsAtTheSurfaceEdges) {
  Surface s = Blank(16, 16);
  s.DrawLine({-5, -5}, {20, 3}, To::Absolute, Shape::FilledBox, Palette(12));
  EXPECT_EQ(CountPixels(s, Palette(12)), 16 * 4);
}

TEST(FillCircle, WhiteDiscInsideAOneEdgedRim) {
  Surface s = Blank(100, 100);
  s.FillMode = FillStyle::Solid;
  s.FillColor = Palette(15);
  s.FillCircle(50, 50, 31, Palette(9));
  s.FillCircle(50, 50, 30, Palette(11));
  EXPECT_EQ(s.PixelAt(50, 50), Palette(15));
  EXPECT_EQ(s.PixelAt(50 + 31, 50), Palette(9));
  EXPECT_EQ(s.PixelAt(50, 50 - 31), Palette(9));
  EXPECT_EQ(s.PixelAt(50 + 30, 50), Palette(11));
  EXPECT_EQ(s.PixelAt(50 + 29, 50), Palette(15));
  EXPECT_EQ(s.PixelAt(50 + 32, 50), 0u);
  const Box ring = BoundsOf(s, Palette(9));
  EXPECT_EQ(ring.x0, 19);
  EXPECT_EQ(ring.x1, 81);
}

TEST(BitBlt, RasterOperations) {
  Surface src = Blank(4, 1), dst = Blank(4, 1);
  const Rgb a = 0x123456, b = 0xF0F0F0;
  src.Row(0)[0] = a;
  src.Row(0)[1] = 0xFFFFFF;
  src.Row(0)[2] = 0;
  src.Row(0)[3] = a;
  struct Case {
    Rop rop;
    Rgb expect[4];
  };
  const Case cases[] = {
      {SRCCOPY, {a, 0xFFFFFF, 0, a}},
      {SRCAND, {a & b, b, 0, a & b}},                // white leaves the destination
      {SRCINVERT, {a ^ b, b ^ 0xFFFFFF, b, a ^ b}},  // black leaves the destination
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) dst.Row(0)[i] = b;
    EXPECT_TRUE(BitBlt(dst, 0, 0, 4, 1, src, 0, 0, c.rop));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst.PixelAt(i, 0), c.expect[i]) << c.rop << " pixel " << i;
  }
  // The same block XORed twice gives black.
  Surface twice = Blank(4, 1);
  BitBlt(twice, 0, 0, 4, 1, src, 0, 0, SRCINVERT);
  BitBlt(twice, 0, 0, 4, 1, src, 0, 0, SRCINVERT);
  EXPECT_EQ(CountPixels(twice, 0), 4);
}

TEST(BitBlt, ClipsAgainstBothSurfaces) {
  Surface src = Blank(64, 64);
  for (int y = 0; y < 64; ++y) std::fill(src.Row(y), src.Row(y) + 64, 0xABCDEF);
  struct Case {
    int x, y, sx, sy, w, h;
    Box expect;
  };
  const Case cases[] = {
      {600, 10, 0, 0, 64, 64, {600, 10, 639, 73}},       // past the right edge
      {-20, 0, 0, 0, 64, 64, {0, 0, 43, 63}},            // left of the surface
      {0, 380, 0, 0, 64, 64, {0, 380, 63, 399}},         // past the bottom
      {100, 100, 40, 50, 64, 64, {100, 100, 123, 113}},  // source cut short
      {100, 100, -10, 0, 20, 5, {110, 100, 119, 104}},   // source left of its surface
  };
  for (const Case& c : cases) {
    Surface dst = Blank(640, 400);
    BitBlt(dst, c.x, c.y, c.w, c.h, src, c.sx, c.sy, SRCCOPY);
    const Box b = BoundsOf(dst, 0xABCDEF);
    EXPECT_EQ(b.x0, c.expect.x0);
    EXPECT_EQ(b.y0, c.expect.y0);
    EXPECT_EQ(b.x1, c.expect.x1);
    EXPECT_EQ(b.y1, c.expect.y1);
    EXPECT_EQ(CountPixels(dst, 0xABCDEF), (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1));
  }
}

TEST(PrintAt, EmptyTextPaintsNothingButMovesToTheNextLine) {
  Surface s = Blank();
  s.FontName = std::string(kMincho);
  s.PrintAt(10, 5, "");
  EXPECT_EQ(CountPixels(s, 0), 64 * 32);
  EXPECT_FLOAT_EQ(s.CurrentX, 0);
  EXPECT_FLOAT_EQ(s.CurrentY, 21);
}

TEST(PrintAt, HalfWidthCharacterStaysInsideItsCell) {
  for (const char* text : {"*", "A", "W", "g", "|", "_"}) {
    Surface s = Blank(32, 32);
    s.FontName = std::string(kMincho);
    s.PrintAt(0, 0, text);
    const Box b = BoundsOf(s, 0xFFFFFF);
    EXPECT_GE(b.x0, 0) << text;
    EXPECT_LE(b.x1, 7) << text;
    EXPECT_LE(b.y1, 15) << text;
    EXPECT_GT(CountPixels(s, 0xFFFFFF), 0) << text;
  }
}

TEST(PrintAt, StarRowAdvancesEightPixelsPerStar) {
  Surface s = Blank(640, 400);
  s.FontName = std::string(kMincho);
  s.ForeColor = Palette(12);
  s.PrintAt(72, 384, std::string(62, '*'));
  const Box b = BoundsOf(s, Palette(12));
  EXPECT_GE(b.x0, 72);
  EXPECT_LE(b.x1, 567);
  EXPECT_GE(b.y0, 384);
  // Every star draws the same pixels shifted by 8.
  for (int k = 1; k < 62; ++k) {
    for (int y = 384; y < 400; ++y) {
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(s.PixelAt(72 + x, y), s.PixelAt(72 + 8 * k + x, y)) << "star " << k;
      }
    }
  }
}

TEST(Present, MovesDownALineAndCallsTheShell) {
  Surface s = Blank();
  s.FontName = std::string(kMincho);
  int shown = 0;
  s.SetPresentHook([&] { ++shown; });
  s.CurrentX = 12;
  s.CurrentY = 3;
  s.Present();
  EXPECT_EQ(shown, 1);
  EXPECT_FLOAT_EQ(s.CurrentX, 0);
  EXPECT_FLOAT_EQ(s.CurrentY, 19);
}

// A decoder hands its pixels over instead of copying them; a count that does
// not fit the size changes nothing.
TEST(Adopt, TakesPixelsOfTheRightCountOnly) {
  Surface s;
  s.Resize(2, 1);
  EXPECT_FALSE(s.Adopt(2, 2, std::vector<Rgb>(3, 0x123456)));
  EXPECT_FALSE(s.Adopt(-1, 2, std::vector<Rgb>{}));
  EXPECT_EQ(s.Width(), 2);
  EXPECT_EQ(s.Height(), 1);
  ASSERT_TRUE(s.Adopt(2, 2, std::vector<Rgb>{1, 2, 3, 4}));
  EXPECT_EQ(s.Width(), 2);
  EXPECT_EQ(s.Height(), 2);
  EXPECT_EQ(s.PixelAt(0, 1), 3u) << "rows top down";
  EXPECT_EQ(s.PixelAt(1, 1), 4u);
}

}  // namespace
}  // namespace knl
