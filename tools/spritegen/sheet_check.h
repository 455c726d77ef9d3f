// Validation of a sprite sheet against its layout and pixel rules.
#pragma once

#include <string>
#include <vector>

#include "gfx/surface.h"

namespace knl::sprites {

enum class RowKind { Image, Mask };

// One broken rule. A violation of the whole sheet (its size) has no cell:
// character -1.
struct Violation {
  int character = -1;
  RowKind kind = RowKind::Image;
  int column = -1;
  std::string what;

  // "MYU mask column 17: not the mirror image of column 2".
  std::string ToString() const;
};

// Every rule the sheet breaks, in the order of the cells; empty when valid.
// A sheet too small for the layout gets that one violation only.
std::vector<Violation> CheckSheet(const Surface& sheet);

// The lowest row of a cell whose mask shows the figure, counted in the cell;
// -1 when the cell is empty or outside the sheet.
int LowestFigureRow(const Surface& sheet, int character, int column);

}  // namespace knl::sprites
