/*
 * Tests a finished sheet against the layout by reading its pixels, without knowing how it was
 * drawn. CheckSheet makes sure of the size first, because the cell readers have no bounds checks,
 * then walks the cells in character and column order. Each rule adds at most one Violation per
 * cell, with a count and the first position where that helps, so a badly damaged cell does not
 * flood the list. LowestFigureRow is a separate query that does its own size test.
 */
#include "tools/spritegen/sheet_check.h"

#include "tools/spritegen/sheet.h"

namespace knl::sprites {

namespace {

std::string At(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// One cell of the sheet, read through cell coordinates.
struct Cell {
  // The surface is held by reference, so it must outlive the cell.
  const Surface& sheet;
  int left, top;
  Rgb operator()(int x, int y) const { return sheet.Row(top + y)[left + x] & kRgbMask; }
};

Cell ImageCell(const Surface& s, int character, int column) {
  return {s, column * kCell, ImageRowY(character)};
}
Cell MaskCell(const Surface& s, int character, int column) {
  return {s, column * kCell, MaskRowY(character)};
}

bool IsMirror(const Cell& a, const Cell& b) {
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x) {
      // Column 0 is compared with column 63, 1 with 62 and so on, within the same row.
      if (a(x, y) != b(kCell - 1 - x, y)) return false;
    }
  }
  return true;
}

// The mask's own rules: only black and white, a figure, a free border.
void CheckMask(const Cell& mask, int character, int column, std::vector<Violation>& out) {
  int grey = 0, grey_x = 0, grey_y = 0, figure = 0, edge = 0, edge_x = 0, edge_y = 0;
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x) {
      Rgb m = mask(x, y);
      // The count rises only for a grey pixel, because && stops earlier otherwise; the old value 0
      // marks the first one, whose position is kept.
      if (m != kMaskFigure && m != kMaskClear && grey++ == 0) grey_x = x, grey_y = y;
      // Whatever is not pure white counts as figure, so a grey pixel on the border is reported
      // both as grey and as touching the edge.
      if (m == kMaskClear) continue;
      ++figure;
      bool on_edge = x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1;
      if (on_edge && edge++ == 0) edge_x = x, edge_y = y;
    }
  }
  auto add = [&](std::string what) { out.push_back({character, RowKind::Mask, column, std::move(what)}); };
  if (grey > 0)
    add(std::to_string(grey) + " pixels neither pure black nor pure white, first at " + At(grey_x, grey_y));
  if (figure == 0) add("empty figure");
  if (edge > 0)
    add("figure touches the cell's edge at " + std::to_string(edge) + " pixels, first at " +
        At(edge_x, edge_y));
}

// Colour under a white mask would show up in the backdrop when the two are combined, so the image
// has to be black there.
void CheckImageUnderMask(const Cell& image, const Cell& mask, int character, int column,
                         std::vector<Violation>& out) {
  int count = 0, first_x = 0, first_y = 0;
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x) {
      if (mask(x, y) == kMaskClear && image(x, y) != 0 && count++ == 0) first_x = x, first_y = y;
    }
  }
  if (count > 0) {
    out.push_back({character, RowKind::Image, column,
                   std::to_string(count) + " coloured pixels where the mask is white, first at " +
                       At(first_x, first_y)});
  }
}

}  // namespace

std::string Violation::ToString() const {
  // A negative character marks a fault of the whole sheet and must be caught before it is used to
  // index the names.
  if (character < 0) return "sheet: " + what;
  return std::string(kCharacterNames[character]) + (kind == RowKind::Image ? " image" : " mask") +
         " column " + std::to_string(column) + ": " + what;
}

std::vector<Violation> CheckSheet(const Surface& sheet) {
  std::vector<Violation> out;
  // A larger sheet passes; only the 1920 x 384 area at its top left is checked. A smaller one ends
  // the check here, since reading its cells would run past the pixels.
  if (sheet.Width() < kSheetWidth || sheet.Height() < kSheetHeight) {
    out.push_back({-1, RowKind::Image, -1,
                   std::to_string(sheet.Width()) + " x " + std::to_string(sheet.Height()) +
                       " pixels, smaller than the " + std::to_string(kSheetWidth) + " x " +
                       std::to_string(kSheetHeight) + " the layout needs"});
    return out;
  }
  for (int character = 0; character < 3; ++character) {
    for (int column = 0; column < kColumns; ++column) {
      Cell image = ImageCell(sheet, character, column);
      Cell mask = MaskCell(sheet, character, column);
      CheckImageUnderMask(image, mask, character, column, out);
      CheckMask(mask, character, column, out);
      // Mirroring is tested from the right half only: column 17 is compared with column 2, the
      // image and the mask each on its own.
      if (column < kBasePoses) continue;
      int base = column - kBasePoses;
      std::string what = "not the mirror image of column " + std::to_string(base);
      if (!IsMirror(image, ImageCell(sheet, character, base)))
        out.push_back({character, RowKind::Image, column, what});
      if (!IsMirror(mask, MaskCell(sheet, character, base)))
        out.push_back({character, RowKind::Mask, column, what});
    }
  }
  return out;
}

// Scans the mask from the bottom up and returns the first row with a pixel that is not white,
// counted within the cell: 62 for a figure standing on the baseline. The result is -1 both for an
// empty cell and for a sheet too small to contain it. Character and column must not be negative,
// as only the upper limits are tested.
int LowestFigureRow(const Surface& sheet, int character, int column) {
  if (sheet.Width() < (column + 1) * kCell || sheet.Height() < MaskRowY(character) + kCell) return -1;
  Cell mask = MaskCell(sheet, character, column);
  for (int y = kCell - 1; y >= 0; --y) {
    for (int x = 0; x < kCell; ++x) {
      if (mask(x, y) != kMaskClear) return y;
    }
  }
  return -1;
}

}  // namespace knl::sprites
