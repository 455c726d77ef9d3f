#include "tools/sim/headless_shell.h"

namespace knl::sim {

void HeadlessShell::Present() {
  if (on_present_) on_present_();
}

void HeadlessShell::Sync(const Controls& controls) {
  if (controls.Timer1 && controls.Timer2) timers_overlapped_ = true;
}

void HeadlessShell::ShowMessage(const std::string& text, const std::string&) {
  last_message_ = text;
}

}  // namespace knl::sim
