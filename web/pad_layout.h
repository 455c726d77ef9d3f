// The browser's "standard" gamepad layout: which of its button indices is
// which control, by where the button sits, as SDL names them on the desktop.
#pragma once

#include "input/gamepad.h"

namespace knl::web {

// False for the buttons the game does not use: the shoulders, the triggers,
// the sticks' clicks, Select, Home, and the D-pad's up and down.
bool StandardButton(int index, PadButton* button);

// The left stick's x axis, -1.0 to 1.0 in the browser, on the desktop's scale
// of -32767 to 32767, so the dead zone is the same; a value that is no number is the middle.
int StickValue(double x);

}  // namespace knl::web
