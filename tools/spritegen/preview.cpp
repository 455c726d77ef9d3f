/*
 * Composes each cell's image and mask over a backdrop and lays the results out twice on one
 * surface. The upper part has two lines per character, enlarged and numbered; the lower part is a
 * strip of unscaled cells. Both go through Shown, so mistakes in a mask are visible here. Pixels
 * are written straight into rows without clipping, so the size computed at the start of
 * DrawPreview has to cover whatever is drawn later.
 */
#include "tools/spritegen/preview.h"

#include <string>

#include "tools/spritegen/sheet.h"

namespace knl::sprites {

namespace {

constexpr Rgb kGrey = 0x9C9C9C;
constexpr Rgb kCellGrey = 0x8A8A8A;
constexpr Rgb kInkColour = 0x202020;
constexpr Rgb kBrick = 0x800000;
constexpr Rgb kFloor = 0x808080;

// One line holds the base poses and the next their mirror images, so each pair stands one above
// the other.
constexpr int kPerLine = kBasePoses;
constexpr int kGap = 8;
constexpr int kLabel = 14;
constexpr int kBox = kCell * kPreviewScale;

// Digits 0..9 in a 3 x 5 grid, one row of three bits per line, top first.
constexpr unsigned char kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

void Fill(Surface& s, int x, int y, int w, int h, Rgb colour) {
  for (int yy = y; yy < y + h; ++yy) {
    for (int xx = x; xx < x + w; ++xx) s.Row(yy)[xx] = colour;
  }
}

// n must not be negative, as a minus sign would index outside the digit table.
void Number(Surface& s, int x, int y, int n, int scale) {
  std::string text = std::to_string(n);
  for (char c : text) {
    for (int row = 0; row < 5; ++row) {
      for (int bit = 0; bit < 3; ++bit) {
        // 4 >> bit tests the leftmost of the three bits first.
        if (kDigits[c - '0'][row] & (4 >> bit))
          Fill(s, x + bit * scale, y + row * scale, scale, scale, kInkColour);
      }
    }
    // Three columns of digit and one of space.
    x += 4 * scale;
  }
}

// The figure of one cell as the game shows it: the image where the mask is
// black, the backdrop elsewhere.
Rgb Shown(const Surface& sheet, int character, int column, int x, int y, Rgb backdrop) {
  Rgb mask = sheet.Row(MaskRowY(character) + y)[column * kCell + x] & kRgbMask;
  Rgb image = sheet.Row(ImageRowY(character) + y)[column * kCell + x] & kRgbMask;
  // A white mask keeps the backdrop and a black one clears it to 0, then the XOR adds the image.
  // The image must therefore be 0 wherever the mask is white, or it would tint the backdrop.
  return (backdrop & mask) ^ image;
}

}  // namespace

void DrawPreview(const Surface& sheet, Surface& preview) {
  int lines = 3 * kColumns / kPerLine;
  // Six lines of 14 + 128 + 8 pixels after the first gap put the strip at 8 + 900 = 908.
  int strip_y = kGap + lines * (kLabel + kBox + kGap);
  int width = kGap + kPerLine * (kBox + kGap);
  int height = strip_y + 3 * kCell + kGap;
  preview.BackColor = kGrey;
  preview.Resize(width, height);
  for (int character = 0; character < 3; ++character) {
    for (int column = 0; column < kColumns; ++column) {
      int line = character * (kColumns / kPerLine) + column / kPerLine;
      int left = kGap + (column % kPerLine) * (kBox + kGap);
      int top = kGap + line * (kLabel + kBox + kGap);
      Number(preview, left, top, column, 2);
      top += kLabel;
      for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) {
          Rgb colour = Shown(sheet, character, column, x, y, kCellGrey);
          Fill(preview, left + x * kPreviewScale, top + y * kPreviewScale, kPreviewScale, kPreviewScale,
               colour);
        }
      }
    }
  }
  // The same figures at their true size in front of the brick wall, feet on the floor.
  for (int character = 0; character < 3; ++character) {
    int top = strip_y + character * kCell;
    for (int column = 0; column < kColumns; ++column) {
      for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < kCell; ++x) {
          int px = kGap + column * kCell + x;
          // The strip ends at 8 + 30 * 64 = 1928, within the width of 2048; the test matters if
          // the constants change.
          if (px >= width) continue;
          // The floor starts at row 56, so feet on row 62 stand in it and not at its upper edge.
          Rgb backdrop = y < kBaseline - 6 ? kBrick : kFloor;
          preview.Row(top + y)[px] = Shown(sheet, character, column, x, y, backdrop);
        }
      }
    }
  }
}

}  // namespace knl::sprites
