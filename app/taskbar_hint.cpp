#include "app/taskbar_hint.h"

#ifdef KNL_HAVE_XCB
#include <cstdlib>
#include <cstring>

#include "app/x11_connection.h"
#endif

namespace knl {

#ifdef KNL_HAVE_XCB
namespace {

bool HasState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state, xcb_atom_t wanted) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  bool found = false;
  if (reply && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count; ++i) found = found || atoms[i] == wanted;
  }
  std::free(reply);
  return found;
}

// The request of the window-manager protocol: _NET_WM_STATE_ADD from a normal application.
void AskWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state,
                      xcb_atom_t wanted) {
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = state;
  event.data.data32[0] = 1;
  event.data.data32[1] = wanted;
  event.data.data32[3] = 1;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

}  // namespace
#endif

void KeepOutOfTaskBar(QWidget& window) {
#ifdef KNL_HAVE_XCB
  xcb_connection_t* connection = X11Connection();
  if (!connection) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t state = X11Atom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip = X11Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;
  // With no window manager nobody answers the request, so the property is set as well.
  if (!HasState(connection, id, state, skip))
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skip);
  if (window.isVisible()) AskWindowManager(connection, id, state, skip);
  xcb_flush(connection);
#else
  (void)window;
#endif
}

}  // namespace knl
