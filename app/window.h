// FrmKNL, the game's one window: the menu bar, the client area that shows
// Main, the two timers, and the shell services the game asks for.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/gamepad_poll.h"
#include "app/keymap.h"
#include "engine/game.h"
#include "engine/random.h"
#include "input/held_keys.h"
#include "input/key_bindings.h"

class QAction;
class QMenu;

namespace knl {

class CloseRequestWatch;
class NetPlay;
class ReplayPlay;
class ScreenView;
class SoundOut;

class FrmKNL final : public QMainWindow, public Shell {
 public:
  // The game pads start with the window, through start_pads.
  explicit FrmKNL(PadStart start_pads = StartSdlPads);
  ~FrmKNL() override;

  // Start-up: shows the window with its 640 x 400 client area in the middle
  // of the screen, seeds the random source and starts the game from the
  // sprite sheet. When the sheet cannot be loaded a message box says which
  // file and why (also put into *error), nothing starts, and the result is false.
  bool Load(const std::string& sheet_file, std::string* error = nullptr);

  // The window's key-down and key-up handlers, the one way in for every key:
  // the toolkit's key events, and whatever else plays a game key.
  void KeyDown(int code);
  void KeyUp(int code);
  // The keyboard went elsewhere: every key still counted as held gets its key-up.
  void ReleaseHeldKeys();
  const HeldKeys& Held() const { return held_; }

  // Which keys and pad buttons play which move; they act on every key before
  // it takes its way to the game or the session. UseKeySettings reads the
  // file (a broken one: one line on stderr, the defaults) and the dialog's OK
  // writes it; with none set, nothing is kept.
  void UseKeySettings(const std::string& file);
  void SetBindings(const KeyBindings& bindings);
  const KeyBindings& Bindings() const { return bindings_; }
  // "ｷｰ設定...": the dialog, modal; its OK keeps what it shows.
  void OpenKeySettings();

  void Present() override;
  void Sync(const Controls& controls) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  void Quit() override;

  // The game core the window drives.
  Game& Core() { return game_; }
  ScreenView* Main() const { return main_; }
  QTimer& Timer1() { return timer1_; }
  QTimer& Timer2() { return timer2_; }
  QMenu* game() const { return game_menu_; }
  QMenu* setc() const { return setc_; }
  QMenu* setp1() const { return setp1_; }
  QMenu* setp2() const { return setp2_; }
  QAction* begin() const { return begin_; }
  QAction* end() const { return end_; }
  QAction* keys() const { return keys_; }
  // "音": sound on and off (F3), at any time.
  QAction* sound_item() const { return sound_item_; }
  SoundOut& Sound() { return *sound_; }
  QAction* com(int n) const { return com_[n]; }
  QAction* player1(int n) const { return player1_[n]; }
  QAction* player2(int n) const { return player2_[n]; }
  const PadPoller& Pads() const { return *pads_; }

  // Online play: its menu, the seed the stage was drawn from, a handler run
  // as the window runs its own, and start-up again for a guest's stage.
  NetPlay& Net() { return *net_; }
  std::uint64_t Seed() const { return seed_; }
  void RunHandler(const std::function<void()>& handler);
  bool Restart(std::string* error);
  // Replays: the bouts kept, the menu, a replay played in the window.
  ReplayPlay& Replays() { return *replays_; }
  const std::string& SheetFile() const { return sheet_file_; }
  // The caption: the pads' part, then online play's.
  void ShowTitle();

  // How often a burst of presents within one handler was held on the screen.
  int FlashHolds() const { return flash_holds_; }
  // How long such a burst stays on the screen: two frames of a 60 Hz display,
  // well under one 70 ms tick.
  static constexpr int kFlashHoldMs = 40;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // A replay file dropped on the window plays (app/replay_drop.cpp).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  // An item array: every item calls the one click handler with its index.
  template <std::size_t N>
  void AddItems(QMenu* menu, const char* const (&captions)[N], QAction* (&items)[N],
                void (*click)(Game&, int));
  void Centre();
  // A pad is two more sets of the players' keys, and Start is F2.
  void StartPads(PadStart start);
  void StartFromPad();
  // The sounds of the fight tick that is running, from the state it presented.
  void HearTick();
  // Every handler that may draw starts and ends here: the window shows Main
  // at its end unless the handler presented since its last message box.
  void BeginHandler();
  void EndHandler();
  template <typename Handler>
  void Run(Handler handler);

  SplitMixRandom random_{0};
  Game game_;
  ScreenView* main_ = nullptr;
  QTimer timer1_;
  QTimer timer2_;
  QMenu* game_menu_ = nullptr;
  QMenu* setc_ = nullptr;
  QMenu* setp1_ = nullptr;
  QMenu* setp2_ = nullptr;
  QAction* begin_ = nullptr;
  QAction* end_ = nullptr;
  QAction* keys_ = nullptr;
  QAction* sound_item_ = nullptr;
  std::unique_ptr<SoundOut> sound_;
  std::int64_t ticks_ = 0;  // fight ticks run offline, the sound's tick numbers
  bool hearing_ = false;    // in a fight tick whose sounds are still to be heard
  QAction* com_[4] = {};
  QAction* player1_[3] = {};
  QAction* player2_[3] = {};
  HeldKeys held_;
  KeyBindings bindings_ = KeyBindings::Defaults();
  std::string keys_file_;
  ScanCodes scan_codes_ = ScanCodes::None;
  std::unique_ptr<CloseRequestWatch> close_request_;

  std::uint64_t seed_ = 0;
  std::string sheet_file_;
  std::string pad_caption_ = kCaption;
  std::unique_ptr<NetPlay> net_;
  std::unique_ptr<ReplayPlay> replays_;

  int presents_in_handler_ = 0;
  QElapsedTimer first_present_;
  int flash_holds_ = 0;
  bool closing_ = false;
  std::unique_ptr<PadPoller> pads_;
};

}  // namespace knl
