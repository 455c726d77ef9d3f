#include "app/display_check.h"

#include <cstdlib>
#include <string_view>

#ifdef KNL_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace knl {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool XServerAnswers(const std::string& display) {
#ifdef KNL_HAVE_XCB
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool ok = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return ok;
#else
  (void)display;
  return true;
#endif
}

}  // namespace

bool DisplayReachable(std::string* reason) {
  const std::string platform = Environment("QT_QPA_PLATFORM");
  const std::string x11 = Environment("DISPLAY");
  const std::string wayland = Environment("WAYLAND_DISPLAY");
  const bool wants_x11 = StartsWith(platform, "xcb");
  const bool wants_wayland = StartsWith(platform, "wayland");
  if (!platform.empty() && !wants_x11 && !wants_wayland) return true;

  if (wants_wayland && wayland.empty()) {
    *reason = "no display to open the window on: WAYLAND_DISPLAY is not set";
    return false;
  }
  if (wants_wayland || (!wants_x11 && x11.empty() && !wayland.empty())) return true;
  if (x11.empty()) {
    *reason = "no display to open the window on: DISPLAY is not set";
    return false;
  }
  if (!XServerAnswers(x11)) {
    *reason = "no display to open the window on: no X server answers on DISPLAY " + x11;
    return false;
  }
  return true;
}

}  // namespace knl
