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

}  // namespace

DisplayCheck::DisplayCheck() {
  const std::string platform = Environment("QT_QPA_PLATFORM");
  const std::string x11 = Environment("DISPLAY");
  const std::string wayland = Environment("WAYLAND_DISPLAY");
  const bool wants_x11 = StartsWith(platform, "xcb");
  const bool wants_wayland = StartsWith(platform, "wayland");
  if (!platform.empty() && !wants_x11 && !wants_wayland) return;

  if (wants_wayland && wayland.empty()) {
    reason_ = "no display to open the window on: WAYLAND_DISPLAY is not set";
    return;
  }
  if (wants_wayland || (!wants_x11 && x11.empty() && !wayland.empty())) return;
  if (x11.empty()) {
    reason_ = "no display to open the window on: DISPLAY is not set";
    return;
  }
#ifdef KNL_HAVE_XCB
  xcb_connection_t* connection = xcb_connect(x11.c_str(), nullptr);
  x11_ = connection;
  if (xcb_connection_has_error(connection)) {
    Release();
    reason_ = "no display to open the window on: no X server answers on DISPLAY " + x11;
  }
#endif
}

DisplayCheck::~DisplayCheck() {
  Release();
}

void DisplayCheck::Release() {
#ifdef KNL_HAVE_XCB
  if (x11_) xcb_disconnect(static_cast<xcb_connection_t*>(x11_));
#endif
  x11_ = nullptr;
}

}  // namespace knl
