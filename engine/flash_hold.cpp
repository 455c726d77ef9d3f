#include "engine/flash_hold.h"

namespace knl {

double FlashHold::Present(double now_ms) {
  if (++presents_ == 1) {
    first_ms_ = now_ms;
    return 0;
  }
  if (presents_ != 2) return 0;
  ++holds_;
  const double left = kFlashHoldMs - (now_ms - first_ms_);
  return left > 0 ? left : 0;
}

}  // namespace knl
