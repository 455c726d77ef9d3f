#include "tools/sim/headless_shell.h"

namespace knl::sim {

void HeadlessShell::Present() {
  ++presents_;
  if (on_present_) on_present_();
}

void HeadlessShell::Sync(const Controls& controls) {
  timer1_ = controls.Timer1;
  timer2_ = controls.Timer2;
  if (timer1_ && timer2_) timers_overlapped_ = true;
}

void HeadlessShell::ShowMessage(const std::string& text, const std::string& title) {
  ++messages_;
  last_message_ = text;
  last_title_ = title;
}

}  // namespace knl::sim
