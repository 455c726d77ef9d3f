// Toolkit key events turned into the Windows virtual-key codes that the
// game's key handlers take.
#pragma once

#include <Qt>

namespace knl {

// The virtual-key code of a key, chosen by the physical key: the keypad's ten
// digit keys give 96..105 whether NumLock is on (digits) or off (arrows, Home,
// End, ...), the letter keys give 65..90. Every other key gives 0.
int VirtualKey(int qt_key, Qt::KeyboardModifiers modifiers);

}  // namespace knl
