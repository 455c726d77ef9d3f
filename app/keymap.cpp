#include "app/keymap.h"

#include <QKeyEvent>

namespace knl {
namespace {

constexpr int kNumpad0 = 96;
constexpr int kLetterA = 65;
// X11 and Wayland report a key's Linux input code plus this.
constexpr unsigned kEvdevOffset = 8;

// The Linux input codes of the letter keys A..Z, at their places on a US keyboard.
constexpr unsigned kEvdevLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// The Linux input codes of the keypad's digit keys 0..9.
constexpr unsigned kEvdevKeypad[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};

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

ScanCodes PlatformScanCodes(const QString& platform_name) {
  const bool evdev =
      platform_name == QLatin1String("xcb") || platform_name.startsWith(QLatin1String("wayland"));
  return evdev ? ScanCodes::Evdev : ScanCodes::None;
}

int VirtualKeyOfScanCode(unsigned native_scan_code) {
  if (native_scan_code < kEvdevOffset) return 0;
  const unsigned evdev = native_scan_code - kEvdevOffset;
  for (int i = 0; i < 10; ++i)
    if (kEvdevKeypad[i] == evdev) return kNumpad0 + i;
  for (int i = 0; i < 26; ++i)
    if (kEvdevLetters[i] == evdev) return kLetterA + i;
  return 0;
}

int VirtualKey(int qt_key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return kNumpad0 + (qt_key - Qt::Key_0);
    const int digit = KeypadDigitWithoutNumLock(qt_key);
    return digit < 0 ? 0 : kNumpad0 + digit;
  }
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return kLetterA + (qt_key - Qt::Key_A);
  return 0;
}

int VirtualKey(const QKeyEvent& event, ScanCodes scan_codes) {
  // Events a program makes up itself carry no scan code, even on X11.
  if (scan_codes == ScanCodes::Evdev && event.nativeScanCode() != 0)
    return VirtualKeyOfScanCode(event.nativeScanCode());
  return VirtualKey(event.key(), event.modifiers());
}

}  // namespace knl
