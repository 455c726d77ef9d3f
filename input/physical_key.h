// Keys by where they sit on the keyboard, not by what they print: the game's
// keys are places (Player 2's D is the key right of S on a US keyboard on any
// layout). A key is named as the browser's KeyboardEvent.code names it
// ("KeyJ", "ArrowLeft", "Numpad4"), in the settings file too.
#pragma once

#include <string>
#include <string_view>

namespace knl {

// 0 is no key; every other value is one of the keys a player can bind.
using PhysicalKey = int;

// The key of that name, or 0 for a name that is not a bindable key (Escape,
// the function keys and Alt stay with the window: menus, F2, F3, F4).
PhysicalKey PhysicalKeyNamed(std::string_view name);
// Its KeyboardEvent.code name; "" for 0 or a value that is no key.
std::string_view NameOf(PhysicalKey key);
// How the key reads to a player: "keypad 4", "J", "←", "Space"; "" for 0.
std::string LabelOf(PhysicalKey key);
// The key of a Linux input code (X11 and Wayland report it plus 8), or 0.
PhysicalKey PhysicalKeyOfEvdev(unsigned evdev_code);
// The Windows virtual-key code of the key itself, whatever it is bound to:
// the keypad's digits 96..105, the letters 65..90, 0 for every other key.
int WindowsVirtualKey(PhysicalKey key);
// Bindable keys are 1..PhysicalKeyCount().
int PhysicalKeyCount();

}  // namespace knl
