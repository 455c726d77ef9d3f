#include "web/pad_layout.h"

#include <cmath>

namespace knl::web {

bool StandardButton(int index, PadButton* button) {
  switch (index) {
    case 0:
      *button = PadButton::kSouth;
      return true;
    case 1:
      *button = PadButton::kEast;
      return true;
    case 2:
      *button = PadButton::kWest;
      return true;
    case 3:
      *button = PadButton::kNorth;
      return true;
    case 9:
      *button = PadButton::kStart;
      return true;
    case 14:
      *button = PadButton::kDpadLeft;
      return true;
    case 15:
      *button = PadButton::kDpadRight;
      return true;
    default:
      return false;
  }
}

int StickValue(double x) {
  if (!std::isfinite(x)) return 0;
  if (x < -1) x = -1;
  if (x > 1) x = 1;
  return static_cast<int>(std::lround(x * 32767));
}

}  // namespace knl::web
