// Keeping the window out of the desktop's task bar with the platform's own
// hint, so that its title bar stays an ordinary one.
#pragma once

#include <QWidget>

namespace knl {

// On X11 adds _NET_WM_STATE_SKIP_TASKBAR to the window's state: directly
// before the window is mapped, and through the window manager once it is
// shown. Elsewhere there is no standard hint and nothing happens.
void KeepOutOfTaskBar(QWidget& window);

}  // namespace knl
