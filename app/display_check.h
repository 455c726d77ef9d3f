// Whether there is a display to open the window on, asked before the toolkit
// starts: the toolkit aborts the program when it finds none.
#pragma once

#include <string>

namespace knl {

// False with a one-line reason when the window system the toolkit would use
// (X11 or Wayland, as QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY say) is
// not there. Any other platform is left to the toolkit.
bool DisplayReachable(std::string* reason);

}  // namespace knl
