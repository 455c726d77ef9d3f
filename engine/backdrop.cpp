#include "engine/backdrop.h"

#include <string_view>

#include "engine/numeric.h"

namespace knl {

namespace {

// The title laid into the wall, one blank after each word.
constexpr std::string_view kSpacedTitle = "KARSTE ne LUMDRA ";

// One brick row high. Held in single precision, as every coordinate is.
constexpr float kBrickHeight = 15.6f;
// How steeply the floor's sides rise: 106 pixels up over 75 across.
constexpr double kSideSlope = 1.4133;
// Depth of the floor's near edge in the perspective x = 320 + u / C, y = 280 / C.
constexpr double kNearDepth = 0.85;

constexpr Rgb kBlack = Palette(0);
constexpr Rgb kRed = Palette(4);
constexpr Rgb kLightGrey = Palette(7);
constexpr Rgb kGrey = Palette(8);
constexpr Rgb kLightRed = Palette(12);

void FilledBox(Surface& surface, float x0, float y0, float x1, float y1, Rgb colour) {
  surface.DrawLine({x0, y0}, {x1, y1}, To::Absolute, Shape::FilledBox, colour);
}

void DrawWallAndFloorBand(Surfaces& v) {
  FilledBox(v.Back, 8, 0, 631, 250, kRed);
  FilledBox(v.Back, 8, 250, 631, 382, kGrey);
}

void DrawSpecks(GameState& s, Surfaces& v, Random& rnd) {
  for (s.I = 0; s.I <= 300; ++s.I) {
    const float r1 = rnd.Rnd();  // x first, then y
    const float r2 = rnd.Rnd();
    const float x = r1 * 592.0f + 8.0f;
    const float y = static_cast<float>(static_cast<double>(r2 * 312.0f) * 0.8);
    v.Back.DrawLine({x, y}, {8, -3}, To::Relative, Shape::FilledBox, kLightRed);
  }
}

// Prints one character into Main's top-left cell and turns each of its lit
// pixels into a jittered block on Back, slanted up to the right.
void DrawTitleCharacter(GameState& s, Surfaces& v, Random& rnd, std::string_view character) {
  v.Main.PrintAt(0, 0, character);
  for (s.J = 0; s.J <= 15; ++s.J) {
    for (s.KeyCode = 0; s.KeyCode <= 7; ++s.KeyCode) {
      if (v.Main.PixelAt(s.KeyCode, s.J) != v.Main.ForeColor) continue;
      const float r = rnd.Rnd();
      const int grid_x = s.J + 3 * s.KeyCode + 32 * s.I;
      const float x = static_cast<float>(grid_x) + r * 4.0f + 60.0f;
      const int y = 6 * s.J - 2 * s.KeyCode - 8 * s.I + 140;
      v.Back.DrawLine({x, static_cast<float>(y)}, {5, 10}, To::Relative, Shape::FilledBox, kLightRed);
    }
  }
  FilledBox(v.Main, 0, 0, 7, 15, kBlack);
}

void DrawTitle(GameState& s, Surfaces& v, Random& rnd) {
  for (s.I = 0; s.I <= 16; ++s.I) {
    DrawTitleCharacter(s, v, rnd, kSpacedTitle.substr(static_cast<std::size_t>(s.I), 1));
  }
}

// Two-row mortar lines under each brick row, and joints 40 pixels apart,
// shifted by half a brick on odd rows.
void DrawBricks(GameState& s, Surfaces& v) {
  for (s.I = 0; s.I <= 15; ++s.I) {
    const int o = RoundInt(static_cast<float>(s.I + 1) * kBrickHeight);
    FilledBox(v.Back, 0, static_cast<float>(o), 639, static_cast<float>(o + 1), kBlack);
    const float top = kBrickHeight * static_cast<float>(s.I);
    for (s.J = 0; s.J <= 19; ++s.J) {
      const int x = (2 * s.J + s.I % 2) * 20;
      v.Back.DrawLine({static_cast<float>(x), top}, {0, kBrickHeight}, To::Relative, Shape::Line, kBlack);
    }
  }
}

// The floor is the trapezoid (160, 224), (480, 224), (555, 330), (85, 330):
// two triangles of vertical strokes at the sides, a box between them.
void DrawFloor(GameState& s, Surfaces& v) {
  for (s.I = 85; s.I <= 160; ++s.I) {
    const PointF stroke{0, static_cast<float>((85 - s.I) * kSideSlope)};
    v.Back.DrawLine({static_cast<float>(s.I), 330}, stroke, To::Relative, Shape::Line, kGrey);
    v.Back.DrawLine({static_cast<float>(640 - s.I), 330}, stroke, To::Relative, Shape::Line, kGrey);
  }
  FilledBox(v.Back, 160, 224, 480, 330, kGrey);
}

// Around the trapezoid from its far left corner and back there.
void DrawFloorOutline(Surfaces& v) {
  v.Back.DrawLine({160, 224}, {85, 330}, To::Absolute, Shape::Line, kBlack);
  v.Back.DrawLine({470, 0}, To::Relative, Shape::Line, kBlack);
  v.Back.DrawLine({480, 224}, To::Absolute, Shape::Line, kBlack);
  v.Back.DrawLine({-320, 0}, To::Relative, Shape::Line, kBlack);
}

// Lines of equal lateral offset converge towards the far edge; the cross
// lines are the depths 1.25, 1.20, ..., 0.85. Ends with the current point at
// the near right corner of the last cross line.
void DrawGrid(GameState& s, Surfaces& v) {
  for (s.I = 0; s.I <= 8; ++s.I) {
    const int top_x = 40 * s.I + 160;
    const int xb = RoundInt((50 * s.I - 200) / kNearDepth + 320);
    v.Back.DrawLine({static_cast<float>(top_x), 224}, {static_cast<float>(xb), 330}, To::Absolute,
                    Shape::Line, kBlack);

    const float c = static_cast<float>(1.25 - 0.05 * s.I);
    const int d = RoundInt(-200.0f / c + 320.0f);
    const int e = RoundInt(200.0f / c + 320.0f);
    const float y = 280.0f / c;
    FilledBox(v.Back, static_cast<float>(d), y, static_cast<float>(e), y + 1.0f, kBlack);
  }
}

// A light grey face under the floor's near edge, framed in black.
void DrawFrontFace(Surfaces& v) {
  const float width = static_cast<float>(400 / kNearDepth);
  const float height = static_cast<float>(32 / kNearDepth);
  v.Back.DrawLine({-width, height}, To::Relative, Shape::FilledBox, kLightGrey);
  v.Back.DrawLine({width, -height}, To::Relative, Shape::Box, kBlack);
}

}  // namespace

void DrawBackdrop(GameState& s, Surfaces& v, Random& rnd) {
  DrawWallAndFloorBand(v);
  DrawSpecks(s, v, rnd);
  DrawTitle(s, v, rnd);
  DrawBricks(s, v);
  DrawFloor(s, v);
  DrawFloorOutline(v);
  DrawGrid(s, v);
  DrawFrontFace(v);
}

}  // namespace knl
