// FrmKNL, the game's one window: the menu bar, the client area that shows
// Main, the two timers, and the shell services the game asks for.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/gamepad_poll.h"
#include "app/keymap.h"
#include "engine/flash_hold.h"
#include "engine/game.h"
#include "engine/random.h"
#include "input/key_bindings.h"
#include "input/key_route.h"

class QAction;
class QMenu;

namespace knl {

class CloseRequestWatch;
class ScreenView;
class StartupPreload;
class SoundOut;

// Which player this side plays online, as online play tells the window.
enum class NetRole { Offline, Host, Guest };

// Online play as the window hands it work while a session is open: every
// key, `begin`, and each use of a setting menu.
class OnlineSide : public KeySink {
 public:
  // `begin` while connected: the host starts a bout for both, the guest nothing.
  virtual void Begin() = 0;
  // A setting menu was used.
  virtual void Choice() = 0;
};

// What else plays in the window, a replay or a watched bout, as the window
// hands it its fight ticks, keys, dropped files and title. Without one the
// window plays its own bouts only.
class ReplaySide {
 public:
  // An offline bout: `begin` is about to start it; a key reached the game.
  virtual void BoutBeginning() = 0;
  virtual void Key(int code, bool down) = 0;
  // Each Timer1 tick: the live bout's fight tick and its match end, or a replay's.
  virtual void FightTick() = 0;
  // A replay or a watched bout has the window; Spectating: a watched one.
  virtual bool Playing() const = 0;
  virtual bool Spectating() const = 0;
  // A key of the keyboard (a Qt key) while one plays; true when it is one of its controls.
  virtual bool Control(int qt_key, bool press) = 0;
  // A replay file to play, dropped on the window.
  virtual bool Play(const std::string& file) = 0;
  // What the title adds while one plays.
  virtual QString TitleSuffix() const = 0;

 protected:
  ~ReplaySide() = default;
};

class FrmKNL final : public QMainWindow, public Shell, private RouteEvents, private KeySink {
 public:
  // The game pads are first looked for, through start_pads, once the window
  // has shown its first frame.
  explicit FrmKNL(PadStart start_pads = StartSdlPads);
  ~FrmKNL() override;

  // Start-up: seeds the random source, starts the game from the sprite
  // sheet and shows the window with its 640 x 400 client area in the middle
  // of the screen. When the sheet cannot be loaded a message box says which
  // file and why (also put into *error), nothing starts, and the result is false.
  bool Load(const std::string& sheet_file, std::string* error = nullptr);
  // The same on the surfaces made since the program started.
  bool Load(StartupPreload& preload, std::string* error = nullptr);

  // The window's key-down and key-up handlers: the toolkit's key events,
  // turned into virtual-key codes, go into the key route.
  void KeyDown(int code) { route_.KeyDown(code); }
  void KeyUp(int code) { route_.KeyUp(code); }
  // The keyboard went elsewhere: every key still counted as held gets its key-up.
  void ReleaseHeldKeys() { route_.ReleaseKeys(); }
  const HeldKeys& Held() const { return route_.Held(); }

  // Which keys and pad buttons play which move; they act on every key before
  // it takes its way to the game or the session. UseKeySettings reads the
  // file (a broken one: one line on stderr, the defaults) and the dialog's OK
  // writes it; with none set, nothing is kept.
  void UseKeySettings(const std::string& file);
  void SetBindings(const KeyBindings& bindings) { route_.SetBindings(bindings); }
  const KeyBindings& Bindings() const { return route_.Bindings(); }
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
  const PadPoller& Pads() const { return pads_; }

  // For online play: the random source and the seed the stage was drawn
  // from, a handler run as the window runs its own, and start-up again for a
  // guest's stage.
  SplitMixRandom& Generator() { return random_; }
  std::uint64_t Seed() const { return seed_; }
  void RunHandler(const std::function<void()>& handler);
  bool Restart(std::string* error);
  const std::string& SheetFile() const { return sheet_file_; }
  // The replays, made beside the window (app/desktop_game), are handed in
  // here; nullptr takes them back before they go.
  void UseReplays(ReplaySide* replays);
  // Online play says when a session opens and closes: while it is open the
  // keys, `begin` and the setting menus go to `side`, the session runs the
  // fight ticks, and each side's menus are only its own.
  void GoOnline(NetRole role, OnlineSide& side);
  void GoOffline();
  // What the title adds while connected, after the pads' part.
  void ShowNetTitle(const QString& suffix);
  // The caption: the pads' part, then online play's and the replays'.
  void ShowTitle();

  // How often a burst of presents within one handler was held on the screen.
  int FlashHolds() const { return flash_.Holds(); }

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
  void AfterFirstFrame();
  // A pad is two more sets of the players' keys, and Start is F2.
  void StartPressed() override;
  void PadsChanged(const std::string& caption) override;
  // Offline every key goes to the game's handlers, and into the replay kept
  // of the bout; a replay that plays has its own keys.
  void Key(int code, bool down) override;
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
  std::string keys_file_;
  KeyRoute route_{game_.s, *this};
  PadPoller pads_;
  ScanCodes scan_codes_ = ScanCodes::None;
  std::unique_ptr<CloseRequestWatch> close_request_;

  std::uint64_t seed_ = 0;
  std::string sheet_file_;
  std::string pad_caption_ = kCaption;
  QString net_title_;
  NetRole role_ = NetRole::Offline;
  OnlineSide* online_ = nullptr;

  FlashHold flash_;
  QElapsedTimer clock_;
  bool closing_ = false;
  ReplaySide* replays_ = nullptr;
};

}  // namespace knl
