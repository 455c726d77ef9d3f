// A networked game between two sides: the host plays Player 1, the guest
// Player 2. The session drives its parts on the transport and the clock it is
// handed: the input queues and their acknowledgements (input_queue), the sync
// layer's snapshots, guesses and corrections (rollback), the time sync
// (time_sync) and the desync check (desync_check). It hands the host's seed
// and settings to the guest, starts each bout from the host's state, runs the
// fight ticks on both players' inputs, ends a bout only on a tick both agree
// on, and ends the run only once the guest has every input of it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "engine/game.h"
#include "engine/random.h"
#include "net/clock.h"
#include "net/desync_check.h"
#include "net/endpoint.h"
#include "net/input_queue.h"
#include "net/link_emulator.h"
#include "net/packet.h"
#include "net/rollback.h"
#include "net/time_sync.h"
#include "net/transport.h"

namespace knl::net {

enum class Role { Host, Guest };

struct SessionSettings {
  Role role = Role::Host;
  std::string address;  // the guest: the host's name or address; the host: the address to bind ("" for all)
  std::uint16_t port = kDefaultPort;
  LinkConditions link;  // the programs' link emulator; the goodbye's linger allows for its delay
  int input_delay = 0;  // 0..3 ticks
  int tick_ms = kTickMs;
  std::uint64_t seed = 0;        // the host: the seed its stage was drawn from
  std::uint64_t tick_limit = 0;  // the host: fight ticks of the whole session at most, 0 for no limit
  std::uint32_t select_ticks =
      0;  // the host: selection-screen ticks before each bout, for the guest's record
  Version version = ThisVersion();  // the version this side says it runs (another one only in tests)
};

// How a session ended.
enum class Ending {
  Finished,  // the host ended the run normally
  Refused,   // no connection: refused, unreachable, full, another version
  Lost,      // the other side went away, fell silent, or the games went out of step
  Left,      // this side disconnected
};

// What the session tells the side that runs it. Every call happens inside Update.
class SessionEvents {
 public:
  virtual ~SessionEvents() = default;
  // A status line: connected, waiting for the other side, its round trip.
  virtual void Status(const std::string& line) { (void)line; }
  // The guest: the host's settings have arrived; the stage must now be drawn
  // from `seed` (a fresh generator, as at start-up).
  virtual void Welcomed(std::uint64_t seed) { (void)seed; }
  // The local player's keys due before `tick`: hand them to LocalKey now.
  virtual void CollectKeys(std::int64_t tick) { (void)tick; }
  virtual void BoutStarting() {}
  virtual void BoutStarted(std::uint32_t bout, std::uint32_t select_ticks) {
    (void)bout;
    (void)select_ticks;
  }
  virtual void BeforeTick(std::int64_t tick, bool replay) {
    (void)tick;
    (void)replay;
  }
  virtual void AfterTick(std::int64_t tick, const TickInput& p1, const TickInput& p2, bool replay) {
    (void)tick;
    (void)p1;
    (void)p2;
    (void)replay;
  }
  // Both sides agree on this tick; its state is final.
  virtual void Confirmed(std::int64_t tick) { (void)tick; }
  // The bout is over on a confirmed tick: after the match end when it has a
  // result, or at the session's tick limit without one.
  virtual void BoutOver(bool finished) { (void)finished; }
  // The checksums of `tick` differ; `theirs` is null when the other side's
  // state did not arrive.
  virtual void Desynced(std::int64_t tick, const GameState& mine, const GameState* theirs) {
    (void)tick;
    (void)mine;
    (void)theirs;
  }
  // The session is over, with one line saying why.
  virtual void Ended(Ending ending, const std::string& why) {
    (void)ending;
    (void)why;
  }
};

class Session {
 public:
  enum class Phase { Connecting, Settling, Ready, InBout, Over };

  // On a transport and a clock it is handed, kept by the caller.
  Session(Game& g, SplitMixRandom& generator, SessionEvents& events, const SessionSettings& settings,
          Transport& transport, const Clock& clock);
  // On a transport and a clock it keeps (the ENet link and the wall clock in the programs).
  Session(Game& g, SplitMixRandom& generator, SessionEvents& events, const SessionSettings& settings,
          std::unique_ptr<Transport> transport, std::unique_ptr<Clock> clock);
  ~Session();

  // Opens the port or starts the hand-shake.
  bool Open(std::string* error);
  // Runs the network and whatever ticks fall due, for up to `wait_ms`,
  // sleeping on the link until a message comes or the next deadline.
  void Update(int wait_ms);
  // When the session next has something to do if no message comes: the next
  // tick (unless it waits for inputs), a keep-alive, a silence rule.
  std::uint64_t WakeAtMs() const;
  // How long from now until WakeAtMs, in ms (0 when it is due).
  int MsToWake() const;
  // The socket to wait on for the other side's messages, or -1.
  int Descriptor() const { return link_->Descriptor(); }

  // A key of either key set of this side's keyboard.
  void LocalKey(int code, bool down);
  // This side's menu choice changed (its fighter; the host's computer setting).
  void LocalChoice();
  // The host: starts a bout. False while no guest is ready or a bout runs.
  bool Begin();
  // The host: once the guest has every input, ends the run.
  void Finish();
  // Disconnects at once.
  void Leave();

  Phase phase() const { return phase_; }
  bool InBout() const { return phase_ == Phase::InBout; }
  bool Over() const { return phase_ == Phase::Over; }
  int Player() const { return me_; }
  // The round trip in ms, 0 until measured.
  int RoundTripMs() const { return static_cast<int>(time_.RoundTripMs()); }
  // Whether the other side has been silent for over a second, or the next
  // tick has waited for its inputs for a while.
  bool Waiting() const;
  std::uint16_t Port() const { return link_->Port(); }
  std::int64_t NextTick() const { return rollback_.Next(); }
  std::int64_t ConfirmedTick() const { return reported_; }
  // How many ticks ran again after wrong guesses, over the session.
  std::int64_t ReplayedTicks() const { return replayed_; }
  // Ticks that fell due but had to wait for the other side's inputs, and the
  // longest such wait.
  std::int64_t StalledTicks() const { return stalled_ticks_; }
  std::uint64_t LongestStallMs() const { return longest_stall_ms_; }

  static constexpr int kWaitingMs = 1000;
  static constexpr int kLostMs = 5000;
  // A tick waiting this long for inputs shows "waiting".
  static constexpr int kStallShownMs = 250;

 private:
  // The host the guest connects to, as its messages name it.
  std::string OtherSide() const;
  void Handle(const LinkEvent& e);
  void HandleMessage(const Message& m);
  void HandleInputs(const Inputs& in);
  void ApplyChoice(const Choice& c);
  void StartBout(const Start& start);
  void Step();
  void CheckConnecting();
  bool CheckSilence();
  void FinishDesync();
  void StepBout();
  void StepBetweenBouts();
  void RunDueTick();
  void SettleConfirmed();
  void ReportDesync(std::int64_t tick);
  void SendInputs();
  void SendMessage(const Message& m, bool reliable);
  void AssignLocal(std::int64_t tick);
  void AssignOne(std::int64_t tick);
  bool TickMayRun() const;
  void NoteStall(std::uint64_t now);
  bool CheckOwnStop(std::uint64_t running_at_ms);
  void SendDone();
  int GoodbyeLingerMs() const;
  void End(Ending ending, const std::string& why, CloseReason reason, int linger_ms = 200);

  Game& g_;
  SplitMixRandom& generator_;
  SessionEvents& events_;
  SessionSettings settings_;
  std::unique_ptr<Transport> own_link_;
  std::unique_ptr<Clock> own_clock_;
  Transport* link_;
  const Clock* clock_;
  Rollback rollback_;
  OutgoingInputs outgoing_;
  TimeSync time_;
  DesyncCheck sums_;
  int me_;
  int them_;
  Phase phase_ = Phase::Connecting;
  bool busy_ = false;  // inside a handler that may open a modal message

  std::deque<KeyChange> pending_keys_;
  std::int64_t local_assigned_ = 0;  // this side's inputs are set up to here
  std::int64_t reported_ = 0;        // confirmed ticks handed on up to here
  std::uint32_t bout_ = 0;
  std::uint64_t tick_limit_ = 0;
  std::unique_ptr<Start> pending_start_;
  std::unique_ptr<Choice> pending_choice_;
  bool done_received_ = false;       // the guest: the host's run is over
  std::int64_t done_last_tick_ = 0;  // the guest: its last confirmed tick
  bool finishing_ = false;           // the host: ends the run once the guest has every input
  bool done_sent_ = false;           // the host: waits for the guest's answer
  std::uint64_t finish_deadline_ = 0;

  std::uint64_t next_due_ms_ = 0;
  bool connected_ = false;
  std::uint64_t last_sent_ms_ = 0;
  std::uint64_t last_heard_ms_ = 0;
  std::uint64_t last_update_ms_ = 0;
  std::uint64_t connect_deadline_ms_ = 0;
  bool told_waiting_ = false;
  std::int64_t replayed_ = 0;
  std::int64_t stalled_tick_ = 0;  // the tick now waiting for inputs, 0 for none
  std::uint64_t stalled_since_ms_ = 0;
  bool told_stall_ = false;
  std::int64_t stalled_ticks_ = 0;
  std::uint64_t longest_stall_ms_ = 0;

  std::int64_t desync_tick_ = 0;
  std::uint64_t desync_deadline_ms_ = 0;
  std::unique_ptr<StateVars> desync_theirs_;
};

}  // namespace knl::net
