// Browser key events turned into the Windows virtual-key codes that the
// game's key handlers take.
#pragma once

#include <string_view>

namespace knl::web {

// The virtual-key code of a physical key named by KeyboardEvent.code: the
// keypad's digit keys ("Numpad0".."Numpad9") give 96..105 whether NumLock is
// on or off, the letter keys ("KeyA".."KeyZ") 65..90 on any layout. Every
// other key gives 0.
int VirtualKey(std::string_view code);

}  // namespace knl::web
