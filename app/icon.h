// The 32 x 32 window icon, compiled into the program.
#pragma once

#include <QIcon>

namespace knl {

// The icon made with the sprite sheet; a null icon when the build had none.
QIcon WindowIcon();

}  // namespace knl
