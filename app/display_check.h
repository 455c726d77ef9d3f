// Whether there is a display to open the window on, asked before the toolkit
// starts: the toolkit aborts the program when it finds none.
#pragma once

#include <string>

namespace knl {

// Looks for the window system the toolkit would use (X11 or Wayland, as
// QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY say); any other platform is
// left to the toolkit. The X11 connection it tried stays open until Release:
// an X server whose last client leaves resets, and would turn the toolkit
// away in the middle of it.
class DisplayCheck {
 public:
  DisplayCheck();
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;

  bool Reachable() const { return reason_.empty(); }
  // Why not, in one line.
  const std::string& Reason() const { return reason_; }
  // Once the toolkit has its own connection.
  void Release();

 private:
  std::string reason_;
  void* x11_ = nullptr;  // the connection, where XCB is available
};

}  // namespace knl
