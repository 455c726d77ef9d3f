// The game without its window: the state, the three surfaces, the random
// source and the services of whatever shell shows it. The Qt window and the
// headless simulator both drive one of these through its event handlers.
#pragma once

#include <string>

#include "engine/random.h"
#include "engine/state.h"
#include "engine/surfaces.h"

namespace knl {

// What the shell shows of the game's controls: the two timers and the menu
// items that can be disabled or checked.
struct Controls {
  bool Timer1 = false;  // fight tick
  bool Timer2 = false;  // selection screen
  bool begin = true;
  bool setc = true;
  bool setp1 = true;
  bool setp2 = true;
  bool com[4] = {true, false, false, false};
  bool player1[3] = {true, false, false};
  bool player2[3] = {true, false, false};
};

// The services a shell gives the game. Every call happens on the game's one thread.
class Shell {
 public:
  virtual ~Shell() = default;
  // The window shows Main's image before the program goes on.
  virtual void Present() {}
  // The timers and menu items now follow the controls.
  virtual void Sync(const Controls&) {}
  // A modal message with one OK button; returns when it is closed.
  virtual void ShowMessage(const std::string& text, const std::string& title) {
    (void)text;
    (void)title;
  }
  // Ends the program at once.
  virtual void Quit() {}
};

inline constexpr const char* kCaption = "KARSTEneLUMDRA";
inline constexpr const char* kSheetFile = "KNLumdra.bmp";
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 400;
inline constexpr int kTickMs = 70;

struct Game {
  Game(Random& random, Shell& shell_services);
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Switches a timer or menu item and lets the shell follow at once.
  void SetTimer1(bool on);
  void SetTimer2(bool on);
  void SetSettingMenus(bool enabled);

  GameState s{};
  Surfaces v;
  Controls controls;
  Random& rnd;
  Shell& shell;
};

}  // namespace knl
