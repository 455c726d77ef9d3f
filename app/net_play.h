// The window's online play: the "ﾈｯﾄ" menu and its dialogs, the command
// line's --host and --join, the title with the state and round trip, and a
// short timer that lets the session run the network and the fight ticks.
// Every rule is the session's; this only forwards.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/game.h"
#include "engine/random.h"
#include "net/session.h"
#include "replay/session_recorder.h"
#include "watch/feed.h"

class QAction;
class QMenu;
class QMenuBar;

namespace knl {

class FrmKNL;

class NetPlay final : public QObject, public net::SessionEvents {
 public:
  NetPlay(FrmKNL& window, Game& game, SplitMixRandom& random);
  ~NetPlay() override;

  void BuildMenu(QMenuBar* bar);
  QMenu* menu() const { return menu_; }
  QAction* host_item() const { return host_item_; }
  QAction* join_item() const { return join_item_; }
  QAction* leave_item() const { return leave_item_; }

  // Start hosting on `port` at `address` ("" for every address), or join a host.
  bool Host(const std::string& address, std::uint16_t port, std::string* error);
  bool Join(const std::string& host, std::uint16_t port, std::string* error);
  void Leave();
  // This side's keys take effect this many ticks (0..3) later in the sessions it opens.
  void SetInputDelay(int ticks) { input_delay_ = ticks; }

  bool Connected() const { return session_ != nullptr; }
  // The UDP port the host's spectators watch on (its port's next), 0 without.
  std::uint16_t SpectatorPort() const { return feed_ ? feed_->Port() : 0; }
  // The UDP port a host listens on, 0 offline.
  std::uint16_t Port() const { return session_ ? session_->Port() : 0; }
  bool IsGuest() const { return session_ && session_->Player() == 1; }
  bool IsHost() const { return session_ && session_->Player() == 0; }
  // While connected, the session runs the fight ticks instead of Timer1.
  bool DrivesTicks() const { return Connected(); }
  // A key of the keyboard, for this side's player.
  void Key(int code, bool down);
  // `begin` while connected: the host starts a bout for both, the guest nothing.
  void Begin();
  // A setting menu was used.
  void Choice();
  // What the title adds while connected, " — ﾈｯﾄ 1P, 48 ms"; nothing offline.
  QString TitleSuffix() const;

  void Status(const std::string& line) override;
  void Welcomed(std::uint64_t seed) override;
  // The session's ticks sound, and each bout is kept as a replay on both sides, as offline.
  void BoutStarting() override;
  void BoutStarted(std::uint32_t bout, std::uint32_t select_ticks) override;
  void BeforeTick(std::int64_t tick, bool replay) override;
  void AfterTick(std::int64_t tick, const net::TickInput& p1, const net::TickInput& p2, bool replay) override;
  void Confirmed(std::int64_t tick) override;
  void BoutOver(bool finished) override;
  void Ended(net::Ending ending, const std::string& why) override;

 private:
  bool Open(const net::SessionSettings& settings, std::string* error);
  void Poll();
  void Refresh();
  void AskHost();
  void AskJoin();

  FrmKNL& window_;
  Game& game_;
  SplitMixRandom& random_;
  std::unique_ptr<net::Session> session_;
  QTimer poll_;
  // Qt does not fire a timer again inside its own handler, so while a tick's
  // message box is open this one keeps the link alive.
  QTimer keep_alive_;
  QMenu* menu_ = nullptr;
  QAction* host_item_ = nullptr;
  QAction* join_item_ = nullptr;
  QAction* leave_item_ = nullptr;
  QString last_suffix_;
  int input_delay_ = 0;
  replay::SessionRecorder kept_;
  std::unique_ptr<watch::Feed> feed_;
};

}  // namespace knl
