// The page's online play, as the window's: a room through the relay on the
// page's one pipe (web/relay_room.h), then the session over the game's own
// datagram link on that pipe, driven by the page's timer. It keeps the
// confirmed trace, plays the ticks' sounds (reconciled under rollback as the
// window's are, on the page's clock), feeds a scripted run's keys, and
// says in one line why it ended; the session itself returns the game to its
// selection screen. Every rule is the session's; this only forwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/game.h"
#include "engine/random.h"
#include "net/clock.h"
#include "net/datagram_transport.h"
#include "net/session.h"
#include "sound/events.h"
#include "sound/reconciler.h"
#include "sound/voice_out.h"
#include "trace/recording_random.h"
#include "web/page_trace.h"
#include "web/relay_room.h"
#include "web/replay.h"

namespace knl::web {

struct OnlineSetup {
  bool create = true;      // makes a room and plays Player 1, or joins `code` as Player 2
  std::uint64_t code = 0;  // the room to join
  std::uint64_t nonce = 1;
  std::string relay;             // the relay's address, as the page shows it
  std::uint64_t stage_seed = 0;  // the creator's stage was drawn from it
  std::string sheet;             // the guest draws its stage again, from the creator's seed
  std::uint64_t tick_limit = 0;  // the creator: fight ticks of the whole session, 0 for none
  std::uint32_t select_ticks = 0;
};

class OnlinePlay final : private net::SessionEvents {
 public:
  enum class State { Meeting, Waiting, Connecting, Connected, Over };

  // `script` (may be null) gives this side's keys by tick, as the simulator's --keys.
  OnlinePlay(Game& game, SplitMixRandom& generator, trace::RecordingRandom& draws, PageTrace& trace,
             std::unique_ptr<Pipe> pipe, const net::Clock& clock, const OnlineSetup& setup, Replay* script);
  ~OnlinePlay() override;
  OnlinePlay(const OnlinePlay&) = delete;
  OnlinePlay& operator=(const OnlinePlay&) = delete;

  // Reads what arrived, runs what fell due: the meeting, then the session.
  void Step();
  // Inside a modal box opened by a tick: only the keep-alive goes.
  void KeepAlive();
  // How long until Step has something to do if nothing arrives, in ms.
  int WakeMs() const;

  State state() const;
  bool Over() const { return state() == State::Over; }
  bool Creator() const { return setup_.create; }
  // The waiting room's code, "K7QD-M2XA"; empty before the relay gave it.
  std::string RoomCode() const;
  // What the title adds, " — ﾈｯﾄ 1P, 48 ms, relay".
  std::string TitleSuffix() const;
  // Why it ended, as the page says it; empty while it runs or when this side left.
  const std::string& Message() const { return message_; }
  // The session has its guest and no bout runs: the creator may begin one.
  bool Ready() const;
  // The seed this side's stage was last drawn from (the creator's, once a guest is welcomed).
  std::uint64_t StageSeed() const { return setup_.stage_seed; }

  void Key(int code, bool down);
  // The creator starts a bout; false where it cannot.
  bool Begin();
  void Choice();
  // The creator ends the run once the guest has every input of it.
  void Finish();
  // Disconnects; Over() follows at the next Step.
  void Leave();

  // Where the ticks' sounds play; every run of a tick, first or again, is
  // reconciled with what its earlier runs started.
  void SoundThrough(sound::VoiceOut& voices) { hearing_.emplace(voices); }
  // The last result's text, for the trace's end line.
  void OnResult(std::function<std::string()> message) { result_ = std::move(message); }

 private:
  void OpenSession();
  void Close();

  void Welcomed(std::uint64_t seed) override;
  void CollectKeys(std::int64_t tick) override;
  void BoutStarting() override;
  void BoutStarted(std::uint32_t bout, std::uint32_t select_ticks) override;
  void BeforeTick(std::int64_t tick, bool replay) override;
  void AfterTick(std::int64_t tick, const net::TickInput& p1, const net::TickInput& p2, bool replay) override;
  void Confirmed(std::int64_t tick) override;
  void BoutOver(bool finished) override;
  void Ended(net::Ending ending, const std::string& why) override;

  Game& game_;
  SplitMixRandom& generator_;
  trace::RecordingRandom& draws_;
  PageTrace& trace_;
  const net::Clock& clock_;
  OnlineSetup setup_;
  Replay* script_;
  RelayRoom room_;
  std::unique_ptr<net::DatagramTransport> transport_;
  std::unique_ptr<net::Session> session_;
  bool over_ = false;
  std::string message_;
  std::uint32_t bout_ = 0;
  GameState before_{};
  std::optional<sound::Reconciler> hearing_;
  std::function<std::string()> result_;
};

}  // namespace knl::web
