// The window's replays: every bout kept in the data folder as it ends, the
// "ﾘﾌﾟﾚｲ" menu, and a replay played in the window, with pause, single steps,
// double speed and the way back to the selection screen. The rules are the
// replay library's; this forwards the window's events to it.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/borrowed_game.h"
#include "app/window.h"
#include "engine/game.h"
#include "engine/random.h"
#include "net/state_vars.h"
#include "replay/player.h"
#include "replay/recorder.h"

class QAction;
class QMenu;
class QMenuBar;

namespace knl {

class NetPlay;
class SpectatorPlay;

class ReplayPlay final : public QObject, public ReplaySide {
 public:
  // Watching a host's bouts ("観戦...") goes into online play's menu, and
  // neither a replay nor a watched bout starts while it is connected.
  ReplayPlay(FrmKNL& window, NetPlay& net, Game& game, SplitMixRandom& random);
  ~ReplayPlay() override;

  void BuildMenu(QMenuBar* bar);
  QMenu* menu() const { return menu_; }
  QAction* save_item() const { return save_item_; }
  QAction* open_item() const { return open_item_; }

  // An offline bout: `begin` is about to start it; a key reached the game.
  void BoutBeginning() override;
  void Key(int code, bool down) override;
  // Each Timer1 tick: the bout's fight tick, the live one's or the replay's,
  // and the match end it calls for.
  void FightTick() override;

  // Plays a replay file in the window; a file that cannot be played gets one
  // message box and changes nothing. False then.
  bool Play(const std::string& file) override;
  // A replay, or a host's bout watched as a spectator (app/replay_spectate.h).
  bool Playing() const override { return player_.has_value() || Spectating(); }
  bool Spectating() const override;
  SpectatorPlay& Spectator() { return *spectator_; }
  QAction* watch_item() const { return watch_item_; }
  bool Paused() const { return paused_; }
  // A key of the keyboard while a replay plays (a Qt key): Space pauses,
  // period steps one tick, Tab held plays at double speed, Esc and F2 go back.
  // True when the key is one of these.
  bool Control(int qt_key, bool press) override;
  // Back to the game's own selection screen, its settings and wins kept.
  void Stop();
  // " — ﾘﾌﾟﾚｲ" while a replay plays.
  QString TitleSuffix() const override;

  // Keeps a bout that ended, offline or online, in the data folder.
  void Keep(const replay::Replay& bout);
  // The bouts kept: the last, the folder they go to, and the file of the last one.
  const replay::Replay* Last() const { return last_ ? &*last_ : nullptr; }
  static std::string Folder();
  const std::string& LastKeptFile() const { return last_file_; }
  bool SaveLast(const std::string& file, std::string* error) const;

  static constexpr int kKeptReplays = 50;

 private:
  void ReplayTick();
  void AskSave();
  void AskOpen();
  void AskWatch();
  void Refused(const std::string& why);

  FrmKNL& window_;
  NetPlay& net_;
  Game& game_;
  SplitMixRandom& random_;
  QMenu* menu_ = nullptr;
  QAction* save_item_ = nullptr;
  QAction* open_item_ = nullptr;
  QAction* watch_item_ = nullptr;
  std::unique_ptr<SpectatorPlay> spectator_;

  replay::Recorder recorder_;
  std::int64_t tick_ = 0;  // the fight ticks run so far
  std::uint32_t bouts_ = 0;
  std::uint64_t first_tick_ = 0;
  std::string last_file_;
  std::optional<replay::Replay> last_;

  std::optional<replay::Player> player_;
  std::uint32_t replay_tick_ = 0;
  bool paused_ = false;
  BorrowedGame own_;  // the game's own while a replay borrows the window
};

// "HOST" or "HOST:PORT" (the spectators' port, 7771 when not given); false
// with a one-line reason otherwise.
bool ParseWatchArgument(const std::string& text, std::string* host, std::uint16_t* port, std::string* error);

}  // namespace knl
