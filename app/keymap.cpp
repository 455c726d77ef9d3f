#include "app/keymap.h"

#include <QKeyEvent>

namespace knl {
namespace {

// X11 and Wayland report a key's Linux input code plus this.
constexpr unsigned kEvdevOffset = 8;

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

PhysicalKey PhysicalKeyOf(int qt_key, Qt::KeyboardModifiers modifiers) {
  const auto named = [](const char* name) { return PhysicalKeyNamed(name); };
  if (modifiers & Qt::KeypadModifier) {
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return named("Numpad0") + (qt_key - Qt::Key_0);
    if (const int digit = KeypadDigitWithoutNumLock(qt_key); digit >= 0) return named("Numpad0") + digit;
    switch (qt_key) {
      case Qt::Key_Period:
      case Qt::Key_Delete:
        return named("NumpadDecimal");
      case Qt::Key_Enter:
        return named("NumpadEnter");
      case Qt::Key_Plus:
        return named("NumpadAdd");
      case Qt::Key_Minus:
        return named("NumpadSubtract");
      case Qt::Key_Asterisk:
        return named("NumpadMultiply");
      case Qt::Key_Slash:
        return named("NumpadDivide");
      default:
        return 0;
    }
  }
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return named("KeyA") + (qt_key - Qt::Key_A);
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return named("Digit0") + (qt_key - Qt::Key_0);
  struct QtName {
    int key;
    const char* name;
  };
  static constexpr QtName kOthers[] = {
      {Qt::Key_Left, "ArrowLeft"},
      {Qt::Key_Right, "ArrowRight"},
      {Qt::Key_Up, "ArrowUp"},
      {Qt::Key_Down, "ArrowDown"},
      {Qt::Key_Space, "Space"},
      {Qt::Key_Return, "Enter"},
      {Qt::Key_Enter, "Enter"},
      {Qt::Key_Backspace, "Backspace"},
      {Qt::Key_Shift, "ShiftLeft"},
      {Qt::Key_Control, "ControlLeft"},
      {Qt::Key_Minus, "Minus"},
      {Qt::Key_Equal, "Equal"},
      {Qt::Key_BracketLeft, "BracketLeft"},
      {Qt::Key_BracketRight, "BracketRight"},
      {Qt::Key_Backslash, "Backslash"},
      {Qt::Key_Semicolon, "Semicolon"},
      {Qt::Key_Apostrophe, "Quote"},
      {Qt::Key_QuoteLeft, "Backquote"},
      {Qt::Key_Comma, "Comma"},
      {Qt::Key_Period, "Period"},
      {Qt::Key_Slash, "Slash"},
      {Qt::Key_Insert, "Insert"},
      {Qt::Key_Delete, "Delete"},
      {Qt::Key_Home, "Home"},
      {Qt::Key_End, "End"},
      {Qt::Key_PageUp, "PageUp"},
      {Qt::Key_PageDown, "PageDown"},
  };
  for (const QtName& other : kOthers)
    if (other.key == qt_key) return named(other.name);
  return 0;
}

PhysicalKey PhysicalKeyOf(const QKeyEvent& event, ScanCodes scan_codes) {
  // Events a program makes up itself carry no scan code, even on X11.
  if (scan_codes == ScanCodes::Evdev && event.nativeScanCode() != 0) {
    const unsigned scan = event.nativeScanCode();
    return scan < kEvdevOffset ? 0 : PhysicalKeyOfEvdev(scan - kEvdevOffset);
  }
  return PhysicalKeyOf(event.key(), event.modifiers());
}

int VirtualKeyOfScanCode(unsigned native_scan_code) {
  if (native_scan_code < kEvdevOffset) return 0;
  return WindowsVirtualKey(PhysicalKeyOfEvdev(native_scan_code - kEvdevOffset));
}

int VirtualKey(int qt_key, Qt::KeyboardModifiers modifiers) {
  return WindowsVirtualKey(PhysicalKeyOf(qt_key, modifiers));
}

int VirtualKey(const QKeyEvent& event, ScanCodes scan_codes) {
  return WindowsVirtualKey(PhysicalKeyOf(event, scan_codes));
}

}  // namespace knl
