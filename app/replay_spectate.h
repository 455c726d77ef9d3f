// The window as a spectator of a host's online bouts: "観戦..." in the "ﾈｯﾄ"
// menu or --watch HOST[:PORT]. Each bout plays as the players agree on its
// ticks; the title says "観戦"; Esc or F2 (or the host going away) brings the
// game's own selection screen back.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/borrowed_game.h"
#include "engine/game.h"
#include "engine/random.h"
#include "net/state_vars.h"
#include "replay/player.h"
#include "watch/spectator.h"

namespace knl {

class FrmKNL;
class NetPlay;
class ReplaySide;

class SpectatorPlay final : public QObject {
 public:
  // Watching starts only while the window is neither online nor playing a replay.
  SpectatorPlay(FrmKNL& window, const NetPlay& net, const ReplaySide& replays, Game& game,
                SplitMixRandom& random);
  ~SpectatorPlay() override;

  // Connects to the host's spectators' port; a failure is one message box.
  bool Watch(const std::string& host, std::uint16_t port);
  bool Watching() const { return spectator_ != nullptr; }
  // Disconnects and gives the game its own stage, settings and wins back.
  void Stop();

 private:
  void Poll();
  void Start(const replay::Replay& start);
  void Tick(const watch::Message& m);
  void End(const watch::Message& m);
  void Restore();

  FrmKNL& window_;
  const NetPlay& net_;
  const ReplaySide& replays_;
  Game& game_;
  SplitMixRandom& random_;
  QTimer poll_;
  std::unique_ptr<watch::Spectator> spectator_;
  std::deque<watch::Message> pending_;
  bool busy_ = false;
  std::optional<replay::Player> player_;
  std::uint32_t tick_ = 0;
  BorrowedGame own_;  // the game's own while the watched bouts borrow the window
};

}  // namespace knl
