#include "app/keymap.h"

namespace knl {
namespace {

constexpr int kNumpad0 = 96;
constexpr int kLetterA = 65;

// The keypad's digit keys with NumLock off, by the digit printed on them.
int KeypadDigitWithoutNumLock(int qt_key) {
  switch (qt_key) {
    case Qt::Key_Insert:
      return 0;
    case Qt::Key_End:
      return 1;
    case Qt::Key_Down:
      return 2;
    case Qt::Key_PageDown:
      return 3;
    case Qt::Key_Left:
      return 4;
    case Qt::Key_Clear:
      return 5;  // the middle key, "Begin" on X11
    case Qt::Key_Right:
      return 6;
    case Qt::Key_Home:
      return 7;
    case Qt::Key_Up:
      return 8;
    case Qt::Key_PageUp:
      return 9;
    default:
      return -1;
  }
}

}  // namespace

int VirtualKey(int qt_key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return kNumpad0 + (qt_key - Qt::Key_0);
    const int digit = KeypadDigitWithoutNumLock(qt_key);
    return digit < 0 ? 0 : kNumpad0 + digit;
  }
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return kLetterA + (qt_key - Qt::Key_A);
  return 0;
}

}  // namespace knl
