// The page's shell services: the canvas that shows Main, the HTML menu bar
// and timers the page's script keeps, and the in-page result dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/flash_hold.h"
#include "engine/game.h"
#include "gfx/surface.h"

namespace knl::web {

class WebShell final : public Shell {
 public:
  // The surface the canvas shows.
  void Watch(const Surface* main) { main_ = main; }
  // Runs just before the result dialog takes the keyboard.
  void BeforeModal(std::function<void()> hook) { before_modal_ = std::move(hook); }

  // Every handler starts here; at its end the canvas shows Main.
  void BeginHandler() { flash_.BeginHandler(); }
  void Show();
  // The page's title, which says which players have a game pad.
  void ShowCaption(const std::string& caption);

  void Present() override;
  void Sync(const Controls& controls) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  void Quit() override;

 private:
  const Surface* main_ = nullptr;
  std::function<void()> before_modal_;
  std::vector<std::uint8_t> rgba_;
  FlashHold flash_;
};

}  // namespace knl::web
