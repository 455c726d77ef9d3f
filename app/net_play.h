// The window's online play: the "ﾈｯﾄ" menu and its dialogs, the command
// line's --host and --join, the title with the state and round trip, and a
// short timer that lets the session run the network and the fight ticks.
// Every rule is the session's; this only forwards. It tells the window when a
// session opens and closes; the window never asks.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/window.h"
#include "engine/game.h"
#include "engine/random.h"
#include "net/rendezvous.h"
#include "net/session.h"
#include "replay/replay.h"
#include "replay/session_recorder.h"
#include "watch/feed.h"

class QAction;
class QDialog;
class QLineEdit;
class QMenu;

namespace knl {

class NetPlay final : public QObject, public OnlineSide, public net::SessionEvents {
 public:
  // Where each bout played online goes once it is over, as the replays keep it.
  using KeepBout = std::function<void(const replay::Replay& bout)>;

  // Adds the "ﾈｯﾄ" menu to the window's menu bar.
  NetPlay(FrmKNL& window, KeepBout keep);
  ~NetPlay() override;

  QMenu* menu() const { return menu_; }
  QAction* host_item() const { return host_item_; }
  QAction* join_item() const { return join_item_; }
  QAction* leave_item() const { return leave_item_; }
  QAction* create_room_item() const { return create_room_item_; }
  QAction* join_room_item() const { return join_room_item_; }

  // Start hosting on `port` at `address` ("" for every address), or join a host.
  bool Host(const std::string& address, std::uint16_t port, std::string* error);
  bool Join(const std::string& host, std::uint16_t port, std::string* error);
  void Leave();
  // Rooms through a relay: make one and wait for its guest (the code shows in
  // a box), or join one by its code. The relay comes from SetRelay.
  void SetRelay(const std::string& host, std::uint16_t port);
  std::string RelayText() const;
  bool CreateRoom(std::string* error);
  bool JoinRoom(std::uint64_t code, std::string* error);
  // The waiting room's code, "K7QD-M2XA"; empty when none waits.
  QString RoomCode() const;
  QDialog* room_box() const { return room_box_; }
  // This side's keys take effect this many ticks (0..3) later in the sessions it opens.
  void SetInputDelay(int ticks) { input_delay_ = ticks; }

  bool Connected() const { return session_ != nullptr; }
  bool Meeting() const { return meeting_ != nullptr; }
  // The UDP port the host's spectators watch on (its port's next), 0 without.
  std::uint16_t SpectatorPort() const { return feed_ ? feed_->Port() : 0; }
  int Spectators() const { return feed_ ? feed_->Watching() : 0; }
  // The UDP port a host listens on, 0 offline.
  std::uint16_t Port() const { return session_ ? session_->Port() : 0; }
  // A key of the window's route, for this side's player.
  void Key(int code, bool down) override;
  void Begin() override;
  void Choice() override;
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
  void BuildMenu();
  // On `transport`, or on a new ENet link when none is given.
  bool Open(const net::SessionSettings& settings, std::string* error,
            std::unique_ptr<net::Transport> transport = nullptr);
  void Poll();
  void Refresh();
  void AskHost();
  void AskJoin();
  void AskCreateRoom();
  void AskJoinRoom();
  bool Meet(const net::RendezvousSettings& settings, std::string* error);
  void StepMeeting();
  void ShowRoomBox();
  void CloseRoomBox();

  FrmKNL& window_;
  Game& game_;
  SplitMixRandom& random_;
  std::unique_ptr<net::Session> session_;
  std::unique_ptr<net::Rendezvous> meeting_;
  bool meeting_creates_ = false;
  enum class Path { None, Direct, Relay } path_ = Path::None;  // the session's, through a room
  std::string relay_host_;
  std::uint16_t relay_port_ = net::kDefaultRelayPort;
  QDialog* room_box_ = nullptr;
  QLineEdit* room_code_ = nullptr;
  // A session wakes when a datagram comes (the notifier) or at its next
  // deadline (the timer, armed after every step); a meeting polls.
  QTimer poll_;
  std::unique_ptr<QSocketNotifier> datagrams_;
  // Qt does not fire a timer again inside its own handler, so while a tick's
  // message box is open this one keeps the link alive.
  QTimer keep_alive_;
  QMenu* menu_ = nullptr;
  QAction* host_item_ = nullptr;
  QAction* join_item_ = nullptr;
  QAction* leave_item_ = nullptr;
  QAction* create_room_item_ = nullptr;
  QAction* join_room_item_ = nullptr;
  QString last_suffix_;
  int input_delay_ = 0;
  replay::SessionRecorder kept_;
  KeepBout keep_;
  std::unique_ptr<watch::Feed> feed_;
};

}  // namespace knl
