// Sends a window the window system's request to close it, as a window
// manager does for its close button or Alt+F4: a WM_PROTOCOLS client message
// carrying WM_DELETE_WINDOW, on the display DISPLAY names.
//   close_request WINDOW_ID
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The 0 for only_if_exists lets the server create a name it does not know yet. A failed request
// gives XCB_ATOM_NONE, and the reply is the caller's to free, null included.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

int Fail(const char* why) {
  std::fprintf(stderr, "close_request: %s\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: close_request WINDOW_ID");
  char* end = nullptr;
  // Base 0 takes decimal as well as the hexadecimal that window tools print: 0x1a00007 is
  // 27262983.
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  if (*argv[1] == '\0' || *end != '\0' || id == 0 || id > UINT32_MAX)
    return Fail("the window id is no number");
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect returns a connection object even when it fails, so the error has to be asked for.
  if (xcb_connection_has_error(connection)) return Fail("cannot open the display");

  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(id);
  event.type = Atom(connection, "WM_PROTOCOLS");
  event.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the server delivers the event to the client that created the window.
  const xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                                        reinterpret_cast<const char*>(&event));
  // Waits for the server's verdict, so the request has been handled before the connection closes;
  // a null error means the window existed.
  xcb_generic_error_t* error = xcb_request_check(connection, sent);
  const bool ok = error == nullptr;
  std::free(error);
  xcb_disconnect(connection);
  return ok ? 0 : Fail("no such window");
}
