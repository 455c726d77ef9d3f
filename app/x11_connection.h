// The window system's connection on X11, for the few requests the toolkit
// does not make itself. Only built where XCB is available.
#pragma once

#include <xcb/xcb.h>

namespace knl {

// The toolkit's connection to the X server, or null on any other platform.
xcb_connection_t* X11Connection();
// The atom of a name, or XCB_ATOM_NONE when the server gives none.
xcb_atom_t X11Atom(xcb_connection_t* connection, const char* name);

}  // namespace knl
