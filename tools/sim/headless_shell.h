// The shell of a game without a window: it keeps the message it would put in
// a message box and watches that the two timers never run at once.
#pragma once

#include <functional>
#include <string>

#include "engine/game.h"

namespace knl::sim {

class HeadlessShell final : public Shell {
 public:
  // Runs at every Present of the screen.
  void OnPresent(std::function<void()> hook) { on_present_ = std::move(hook); }

  void Present() override;
  void Sync(const Controls& controls) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  void Quit() override { quit_ = true; }

  const std::string& LastMessage() const { return last_message_; }
  // Whether the two timers were ever enabled at once.
  bool TimersOverlapped() const { return timers_overlapped_; }
  bool QuitCalled() const { return quit_; }

 private:
  std::function<void()> on_present_;
  std::string last_message_;
  bool timers_overlapped_ = false;
  bool quit_ = false;
};

}  // namespace knl::sim
