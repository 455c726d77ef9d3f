// Toolkit key events turned into the Windows virtual-key codes that the
// game's key handlers take, by physical key: Player 2's letters are the keys
// at those places on a US keyboard whatever the layout prints on them, and
// the keypad is the keypad whether NumLock is on or off.
#pragma once

#include <QString>
#include <Qt>

#include "input/physical_key.h"

class QKeyEvent;

namespace knl {

// How a platform's key events name the physical key.
enum class ScanCodes {
  Evdev,  // X11 and Wayland: the Linux input code + 8
  None,   // no usable scan code (the offscreen platform): key and modifiers it is
};

ScanCodes PlatformScanCodes(const QString& platform_name);

// The physical key of an event: by its scan code where the platform gives
// one, else by the key and modifiers as a US keyboard prints them. 0 for a key
// no player can bind (Escape, the function keys, Alt, ...).
PhysicalKey PhysicalKeyOf(int qt_key, Qt::KeyboardModifiers modifiers);
PhysicalKey PhysicalKeyOf(const QKeyEvent& event, ScanCodes scan_codes);

// The Windows virtual-key code of the key at that place (WindowsVirtualKey).
// The keypad's ten digit keys give 96..105, the letter keys 65..90; every
// other key gives 0.
int VirtualKeyOfScanCode(unsigned native_scan_code);
int VirtualKey(int qt_key, Qt::KeyboardModifiers modifiers);
// The scan code where the platform gives one, else the key and modifiers.
int VirtualKey(const QKeyEvent& event, ScanCodes scan_codes);

}  // namespace knl
