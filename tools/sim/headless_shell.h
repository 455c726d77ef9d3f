// The shell of a game without a window: it counts what a window would show
// and keeps the messages it would put in message boxes.
#pragma once

#include <cstdint>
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

  std::uint64_t Presents() const { return presents_; }
  std::uint64_t Messages() const { return messages_; }
  const std::string& LastMessage() const { return last_message_; }
  const std::string& LastTitle() const { return last_title_; }
  bool Timer1() const { return timer1_; }
  bool Timer2() const { return timer2_; }
  // Whether the two timers were ever enabled at once.
  bool TimersOverlapped() const { return timers_overlapped_; }
  bool QuitCalled() const { return quit_; }

 private:
  std::function<void()> on_present_;
  std::uint64_t presents_ = 0;
  std::uint64_t messages_ = 0;
  std::string last_message_;
  std::string last_title_;
  bool timer1_ = false;
  bool timer2_ = false;
  bool timers_overlapped_ = false;
  bool quit_ = false;
};

}  // namespace knl::sim
