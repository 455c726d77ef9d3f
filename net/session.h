// A networked game between two sides: the host plays Player 1, the guest
// Player 2. The session ties the link and the rollback to the game's own
// handlers: it hands the host's seed and settings to the guest, starts each
// bout from the host's state, runs the fight ticks on both players' inputs,
// keeps the two sides' tick rates together, compares checksums of the ticks
// both sides agree on, and ends a bout only on a tick both agree on.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "engine/game.h"
#include "engine/random.h"
#include "net/link.h"
#include "net/packet.h"
#include "net/rollback.h"

namespace knl::net {

enum class Role { Host, Guest };

struct SessionSettings {
  Role role = Role::Host;
  std::string address;  // the guest: the host's name or address; the host: the address to bind ("" for all)
  std::uint16_t port = kDefaultPort;
  LinkConditions link;
  // A room's rendezvous found the other side: the link takes over its host.
  std::shared_ptr<LinkHandover> handover;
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

  Session(Game& g, SplitMixRandom& generator, SessionEvents& events, const SessionSettings& settings);
  ~Session();

  // Opens the port or starts the hand-shake.
  bool Open(std::string* error);
  // Runs the network and whatever ticks fall due, for up to `wait_ms`.
  void Update(int wait_ms);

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
  int RoundTripMs() const { return static_cast<int>(rtt_ms_); }
  // Whether the other side has been silent for over a second.
  bool Waiting() const;
  std::uint16_t Port() const { return link_.Port(); }
  std::int64_t NextTick() const { return rollback_.Next(); }
  std::int64_t ConfirmedTick() const { return reported_; }
  // How many ticks ran again after wrong guesses, over the session.
  std::int64_t ReplayedTicks() const { return replayed_; }

  static constexpr int kWaitingMs = 1000;
  static constexpr int kLostMs = 5000;

 private:
  struct SumSlot {
    std::int64_t tick = -1;
    std::uint64_t sum = 0;
    GameState s{};
  };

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
  void CheckSums(std::int64_t tick);
  void ReportDesync(std::int64_t tick);
  void SendInputs();
  void SendMessage(const Message& m, bool reliable);
  void AssignLocal(std::int64_t tick);
  void End(Ending ending, const std::string& why, CloseReason reason);
  std::int64_t LocalAheadBy() const;

  Game& g_;
  SplitMixRandom& generator_;
  SessionEvents& events_;
  SessionSettings settings_;
  Link link_;
  Rollback rollback_;
  int me_;
  int them_;
  Phase phase_ = Phase::Connecting;
  bool busy_ = false;  // inside a handler that may open a modal message

  std::deque<KeyChange> pending_keys_;
  std::int64_t local_assigned_ = 0;  // this side's inputs are set up to here
  std::int64_t peer_ack_ = 0;        // the other side knows this side's inputs up to here
  std::int64_t reported_ = 0;        // confirmed ticks handed on up to here
  std::uint32_t bout_ = 0;
  std::uint64_t tick_limit_ = 0;
  std::unique_ptr<Start> pending_start_;
  std::unique_ptr<Choice> pending_choice_;
  bool done_received_ = false;
  bool finishing_ = false;
  std::uint64_t finish_deadline_ = 0;

  std::uint64_t next_due_ms_ = 0;
  std::uint64_t last_sent_ms_ = 0;
  std::uint64_t last_heard_ms_ = 0;
  std::uint64_t connect_deadline_ms_ = 0;
  bool told_waiting_ = false;
  std::uint32_t echo_stamp_ = 0;
  std::uint64_t echo_received_ms_ = 0;
  double rtt_ms_ = 0;
  std::int64_t remote_tick_ = 0;
  std::uint64_t remote_tick_ms_ = 0;
  std::int64_t replayed_ = 0;

  SumSlot mine_[64];
  SumSlot theirs_[64];
  std::int64_t desync_tick_ = 0;
  std::uint64_t desync_deadline_ms_ = 0;
  std::unique_ptr<StateVars> desync_theirs_;
};

}  // namespace knl::net
