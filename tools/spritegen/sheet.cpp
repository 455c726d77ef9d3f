/*
 * Fills the sheet by painting each character in each base pose, moving the figure into its cell
 * and writing it twice, as image and as mask. The right half is then copied from the left, so
 * MirrorColumns must run after the last figure is placed. Problems are collected in a list while
 * the work goes on, and a figure that is cut is still drawn.
 */
#include "tools/spritegen/sheet.h"

#include "tools/spritegen/fighters.h"

namespace knl::sprites {

namespace {

// Places one figure in its cell: hips at the cell's centre, feet on the
// baseline, and reports a figure that would be cut.
bool PlaceFigure(Surface& sheet, int character, int pose, std::vector<std::string>* problems) {
  Paint paint = DrawFighter(character, pose);
  int left, top, right, bottom;
  if (!paint.Bounds(left, top, right, bottom)) {
    problems->push_back(std::string(kCharacterNames[character]) + " pose " + std::to_string(pose) +
                        ": empty figure");
    return false;
  }
  // Normally work column 64 lands on cell column 32, a shift of -32. A lying figure spanning
  // 40..99 has its middle at 70, so it moves by -38 and spans 2..61.
  int shift_x = IsCentredOnExtent(pose) ? kCell / 2 - (left + right + 1) / 2 : kCell / 2 - kWorkArea / 2;
  // bottom includes the outline, so the outline's lowest row is what lands on the baseline.
  int shift_y = kBaseline - bottom;
  paint.RenderImage(Materials(character), shift_x, shift_y, kCell, sheet, pose * kCell, ImageRowY(character),
                    0x000000);
  paint.RenderMask(shift_x, shift_y, kCell, sheet, pose * kCell, MaskRowY(character));
  // One free pixel is kept at the left, right and top. The bottom needs no test, since the shift
  // above fixes it at row 62.
  bool fits = left + shift_x >= 1 && right + shift_x <= kCell - 2 && top + shift_y >= 1;
  if (!fits) {
    problems->push_back(std::string(kCharacterNames[character]) + " pose " + std::to_string(pose) +
                        ": figure spans x " + std::to_string(left + shift_x) + ".." +
                        std::to_string(right + shift_x) + ", y " + std::to_string(top + shift_y) + ".." +
                        std::to_string(bottom + shift_y) + ", outside the cell's margin");
  }
  return fits;
}

}  // namespace

void MirrorColumns(Surface& sheet) {
  for (int y = 0; y < kSheetHeight; ++y) {
    Rgb* row = sheet.Row(y);
    for (int c = 0; c < kBasePoses; ++c) {
      const Rgb* from = row + c * kCell;
      Rgb* to = row + (c + kBasePoses) * kCell;
      for (int x = 0; x < kCell; ++x) to[x] = from[kCell - 1 - x];
    }
  }
}

bool BuildSheet(Surface& sheet, std::vector<std::string>* problems) {
  sheet.BackColor = 0x000000;
  sheet.Resize(kSheetWidth, kSheetHeight);
  bool ok = true;
  for (int character = 0; character < kCharacterCount; ++character) {
    // PlaceFigure stands before && so that it still runs after a failure and each bad figure is
    // reported.
    for (int pose = 0; pose < kBasePoses; ++pose) ok = PlaceFigure(sheet, character, pose, problems) && ok;
  }
  MirrorColumns(sheet);
  return ok;
}

}  // namespace knl::sprites
