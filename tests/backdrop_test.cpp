#include "engine/backdrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/font.h"
#include "gfx/png.h"

namespace knl {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;
constexpr std::string_view kSpacedTitle = "KARSTE ne LUMDRA ";
constexpr int kSpecks = 301;

constexpr Rgb kBlack = Palette(0);
constexpr Rgb kRed = Palette(4);
constexpr Rgb kLightGrey = Palette(7);
constexpr Rgb kGrey = Palette(8);
constexpr Rgb kLightRed = Palette(12);
constexpr Rgb kWhite = Palette(15);

// Passes on another source's numbers and keeps them, in the order drawn.
class CountingRandom final : public Random {
 public:
  explicit CountingRandom(std::unique_ptr<Random> source) : source_(std::move(source)) {}
  float Rnd() override {
    drawn.push_back(source_->Rnd());
    return drawn.back();
  }
  std::vector<float> drawn;

 private:
  std::unique_ptr<Random> source_;
};

class ConstantRandom final : public Random {
 public:
  explicit ConstantRandom(float value) : value_(value) {}
  float Rnd() override { return value_; }

 private:
  float value_;
};

// The surfaces as start-up leaves them just before the backdrop is drawn.
struct Stage {
  GameState s{};
  Surfaces v;

  Stage() {
    v.Main.Resize(kWidth, kHeight);
    v.Main.FontName = std::string(kMincho);
    v.Main.ForeColor = kWhite;
    v.Main.FillMode = FillStyle::Solid;
    v.Back.Resize(kWidth, kHeight);
  }
  Rgb At(int x, int y) const { return v.Back.PixelAt(x, y); }
};

struct GlyphPixel {
  int column;
  int row;
};

// The lit pixels of one character's 8 x 16 cell in the fixed-pitch face, row by row.
std::vector<GlyphPixel> LitPixels(char c) {
  Surface cell;
  cell.Resize(8, 16);
  cell.FontName = std::string(kMincho);
  cell.ForeColor = kWhite;
  cell.PrintAt(0, 0, std::string(1, c));
  std::vector<GlyphPixel> lit;
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 8; ++column) {
      if (cell.PixelAt(column, row) == kWhite) lit.push_back({column, row});
    }
  }
  return lit;
}

int TitleLitPixels() {
  int n = 0;
  for (char c : kSpacedTitle) n += static_cast<int>(LitPixels(c).size());
  return n;
}

// ---------------------------------------------------------------------------
// Pixels that come out the same whatever the random numbers.

struct Source {
  const char* name;
  std::unique_ptr<Random> (*make)();
};

const Source kSources[] = {
    {"Seeded", [] { return std::unique_ptr<Random>(new SplitMixRandom(20240517)); }},
    {"AllZero", [] { return std::unique_ptr<Random>(new ConstantRandom(0.0f)); }},
    {"AllNearlyOne", [] { return std::unique_ptr<Random>(new ConstantRandom(0.99999994f)); }},
};

class FixedPixelsTest : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override {
    auto source = GetParam().make();
    DrawBackdrop(stage_.s, stage_.v, *source);
  }
  // Lists every pixel in the rectangle (x0, y0)..(x1, y1) that is not `colour`.
  void ExpectArea(int x0, int y0, int x1, int y1, Rgb colour, const char* what) {
    int wrong = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        if (stage_.At(x, y) != colour && ++wrong <= 3) {
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << stage_.At(x, y)
                        << ", expected " << colour;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << what;
  }
  Stage stage_;
};

TEST_P(FixedPixelsTest, SideColumnsAndBottomRowsStayBlack) {
  ExpectArea(0, 0, 7, 399, kBlack, "left columns");
  ExpectArea(632, 0, 639, 399, kBlack, "right columns");
  ExpectArea(0, 383, 639, 399, kBlack, "rows under the floor band");
}

TEST_P(FixedPixelsTest, MortarLinesAndJoints) {
  const int mortar[16] = {16, 31, 47, 62, 78, 94, 109, 125, 140, 156, 172, 187, 203, 218, 234, 250};
  for (int i = 0; i < 16; ++i) {
    const int o = mortar[i];
    if (o < 224) {
      ExpectArea(0, o, 639, o + 1, kBlack, "mortar line above the floor");
    } else {
      // The floor covers these rows between its slanted sides.
      ExpectArea(0, o, 130, o + 1, kBlack, "mortar line left of the floor");
      ExpectArea(510, o, 639, o + 1, kBlack, "mortar line right of the floor");
    }
  }
  // Brick rows 0..13 lie wholly above the floor; odd rows are shifted by half a brick.
  const float h = 15.6f;
  for (int i = 0; i <= 13; ++i) {
    const int top = static_cast<int>(std::ceil(h * static_cast<float>(i)));
    const int bottom = static_cast<int>(std::floor(h * static_cast<float>(i + 1)));
    for (int x = (i % 2) * 20; x < kWidth; x += 40) ExpectArea(x, top, x, bottom, kBlack, "joint");
  }
}

TEST_P(FixedPixelsTest, FloorOutlineAndGrid) {
  const int corners[4][2] = {{160, 224}, {85, 330}, {555, 330}, {480, 224}};
  for (const auto& c : corners) ExpectArea(c[0], c[1], c[0], c[1], kBlack, "floor outline corner");

  struct GridLine {
    int top_x, xb, d, e, row;  // row: the cross line's row that any rounding covers
  };
  const GridLine grid[9] = {
      {160, 85, 160, 480, 224},  {200, 144, 153, 487, 234}, {240, 202, 146, 494, 244},
      {280, 261, 138, 502, 255}, {320, 320, 130, 510, 267}, {360, 379, 120, 520, 280},
      {400, 438, 109, 531, 295}, {440, 496, 98, 542, 312},  {480, 555, 85, 555, 330},
  };
  for (const GridLine& g : grid) {
    ExpectArea(g.top_x, 224, g.top_x, 224, kBlack, "converging line, far end");
    ExpectArea(g.xb, 330, g.xb, 330, kBlack, "converging line, near end");
    ExpectArea(g.d, g.row, g.e, g.row, kBlack, "cross line");
  }
  ExpectArea(320, 224, 320, 330, kBlack, "the middle converging line is upright");
}

TEST_P(FixedPixelsTest, FrontFaceAndFloor) {
  ExpectArea(85, 331, 554, 367, kLightGrey, "front face");
  ExpectArea(84, 330, 555, 330, kBlack, "front face outline, top");
  ExpectArea(84, 368, 555, 368, kBlack, "front face outline, bottom");
  ExpectArea(84, 330, 84, 368, kBlack, "front face outline, left");
  ExpectArea(555, 330, 555, 368, kBlack, "front face outline, right");

  // Grey between the grid lines, in the side triangles and on the band around the floor.
  const int grey[][2] = {{300, 240}, {340, 300}, {180, 320}, {150, 300}, {490, 300}, {20, 300},
                         {620, 300}, {40, 260},  {600, 375}, {320, 375}, {8, 382},   {631, 382}};
  for (const auto& p : grey) ExpectArea(p[0], p[1], p[0], p[1], kGrey, "floor");
  ExpectArea(8, 369, 631, 382, kGrey, "band under the front face");
}

TEST_P(FixedPixelsTest, OnlyStageColoursAppear) {
  const Rgb allowed[] = {kBlack, kRed, kLightGrey, kGrey, kLightRed};
  int wrong = 0;
  for (Rgb p : stage_.v.Back.Pixels()) {
    bool ok = false;
    for (Rgb a : allowed) ok = ok || p == a;
    wrong += ok ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_P(FixedPixelsTest, WipesMainAndEndsAtTheFarCorner) {
  int lit = 0;
  for (Rgb p : stage_.v.Main.Pixels()) lit += p != kBlack ? 1 : 0;
  EXPECT_EQ(lit, 0) << "the scratch cell must be wiped after every character";
  EXPECT_NEAR(stage_.v.Back.CurrentX, 555.0f, 1e-3f);
  EXPECT_NEAR(stage_.v.Back.CurrentY, 330.41174f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(AnyRandomNumbers, FixedPixelsTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The random parts: specks and the jittered title pixels.

TEST(TitleGlyphsTest, LettersLightPixelsAndBlanksNone) {
  for (std::size_t i = 0; i < kSpacedTitle.size(); ++i) {
    const std::size_t lit = LitPixels(kSpacedTitle[i]).size();
    if (kSpacedTitle[i] == ' ') {
      EXPECT_EQ(lit, 0u) << "character " << i + 1;
    } else {
      EXPECT_GT(lit, 10u) << "character " << i + 1 << " '" << kSpacedTitle[i] << "'";
    }
  }
}

TEST(BackdropRandomTest, TwoNumbersPerSpeckAndOnePerLitTitlePixel) {
  Stage stage;
  CountingRandom rnd(std::make_unique<SplitMixRandom>(7));
  DrawBackdrop(stage.s, stage.v, rnd);
  EXPECT_EQ(static_cast<int>(rnd.drawn.size()), 2 * kSpecks + TitleLitPixels());
}

// A real rectangle [x0, x1] x [y0, y1]: the pixels any rounding covers, and
// the pixels it may touch.
struct RealBox {
  float x0, y0, x1, y1;
};

class Mask {
 public:
  Mask() : cells_(static_cast<std::size_t>(kWidth) * kHeight, false) {}
  void Mark(int x0, int y0, int x1, int y1) {
    for (int y = std::max(y0, 0); y <= std::min(y1, kHeight - 1); ++y) {
      for (int x = std::max(x0, 0); x <= std::min(x1, kWidth - 1); ++x) cells_[y * kWidth + x] = true;
    }
  }
  bool operator()(int x, int y) const { return cells_[y * kWidth + x]; }

 private:
  std::vector<bool> cells_;
};

TEST(BackdropRandomTest, SpecksAndTitlePixelsLieWhereTheirNumbersPutThem) {
  Stage stage;
  CountingRandom rnd(std::make_unique<SplitMixRandom>(12345));
  DrawBackdrop(stage.s, stage.v, rnd);

  std::vector<RealBox> boxes;
  std::size_t n = 0;
  for (int i = 0; i < kSpecks; ++i, n += 2) {
    const float x = rnd.drawn.at(n) * 592 + 8;
    const float y = rnd.drawn.at(n + 1) * 312 * 0.8f;
    ASSERT_GE(x, 8.0f);
    ASSERT_LE(x, 608.0f);
    ASSERT_LE(y, 249.6f);
    boxes.push_back({x, y - 3, x + 8, y});
  }
  for (int i = 0; i < static_cast<int>(kSpacedTitle.size()); ++i) {
    for (const GlyphPixel& p : LitPixels(kSpacedTitle[i])) {
      const float x = static_cast<float>(p.row + 3 * p.column + 32 * i) + rnd.drawn.at(n++) * 4 + 60;
      const float y = static_cast<float>(6 * p.row - 2 * p.column - 8 * i + 140);
      ASSERT_GE(x, 60.0f);
      ASSERT_LT(x, 612.0f);
      ASSERT_GE(y, -2.0f);
      ASSERT_LE(y, 230.0f);
      boxes.push_back({x, y, x + 5, y + 10});
    }
  }
  ASSERT_EQ(n, rnd.drawn.size());

  Mask may_touch, covers;
  for (const RealBox& b : boxes) {
    may_touch.Mark(static_cast<int>(std::floor(b.x0)), static_cast<int>(std::floor(b.y0)),
                   static_cast<int>(std::ceil(b.x1)), static_cast<int>(std::ceil(b.y1)));
    covers.Mark(static_cast<int>(std::ceil(b.x0)), static_cast<int>(std::ceil(b.y0)),
                static_cast<int>(std::floor(b.x1)), static_cast<int>(std::floor(b.y1)));
  }
  int stray = 0, missing = 0, lit = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb p = stage.At(x, y);
      if (p == kLightRed) {
        ++lit;
        if (!may_touch(x, y)) ++stray;
      }
      // Mortar, joints and floor may cover a speck or title block, but the wall may not show through.
      if (covers(x, y) && p == kRed) ++missing;
    }
  }
  EXPECT_EQ(stray, 0) << "light red pixels outside every speck and title block";
  EXPECT_EQ(missing, 0) << "wall pixels inside a speck or title block";
  EXPECT_GT(lit, 10000);
}

// ---------------------------------------------------------------------------

TEST(BackdropPictureTest, SavesAPictureToLookAt) {
  Stage stage;
  SplitMixRandom rnd(20240517);
  DrawBackdrop(stage.s, stage.v, rnd);
  std::string error;
  EXPECT_TRUE(SavePngFile(stage.v.Back, "backdrop.png", &error)) << error;
}

}  // namespace
}  // namespace knl
