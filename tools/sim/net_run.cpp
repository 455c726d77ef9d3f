#include "tools/sim/net_run.h"

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "engine/match.h"
#include "engine/menus.h"
#include "engine/select.h"
#include "engine/startup.h"
#include "net/link.h"
#include "net/rendezvous.h"
#include "net/session.h"
#include "replay/replay_file.h"
#include "replay/session_recorder.h"
#include "run/key_script.h"
#include "tools/sim/headless_side.h"
#include "tools/sim/invariants.h"
#include "tools/sim/sound_track.h"
#include "trace/recording_random.h"
#include "trace/trace.h"
#include "trace/unconfirmed.h"
#include "watch/feed.h"

namespace knl::sim {
namespace {

constexpr int kGuestWaitMs = 20000;

net::SessionSettings SettingsOf(const Options& o, const net::PeerAddress& where = {}) {
  net::SessionSettings s;
  s.role = o.net == Options::Net::Host ? net::Role::Host : net::Role::Guest;
  s.address = o.net_address;
  s.port = o.net_port;
  if (where.port != 0) {
    // The status lines name the other side by the address the rendezvous found.
    const std::string text = net::AddressText(where);
    s.address = text.substr(0, text.rfind(':'));
    s.port = where.port;
  }
  s.link.delay_ms = o.net_delay_ms;
  s.link.jitter_ms = o.net_jitter_ms;
  s.link.loss = o.net_loss;
  s.link.seed = o.seed * 2 + (o.net == Options::Net::Host ? 0 : 1);
  s.input_delay = o.input_delay;
  s.tick_ms = o.tick_ms;
  s.seed = o.seed;
  s.tick_limit = static_cast<std::uint64_t>(o.ticks);
  s.select_ticks = static_cast<std::uint32_t>(o.select_ticks);
  return s;
}

}  // namespace

class NetSide::Events final : private HeadlessSide, public net::SessionEvents {
 public:
  Events(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
         net::Transport* transport, const net::Clock* clock, std::unique_ptr<net::Transport> own,
         const net::PeerAddress& where, std::unique_ptr<watch::Feed> feed = nullptr)
      : HeadlessSide(options, out, status, summary, options.seed),
        session_(transport ? std::make_unique<net::Session>(game_, source_, *this, SettingsOf(options),
                                                            *transport, *clock)
                           : OwnSession(SettingsOf(options, where), std::move(own))),
        clock_(clock ? clock : &wall_),
        feed_(std::move(feed)),
        fault_tick_(options.desync_at) {
    if (!o_.wav_file.empty() || o_.sound_trace) track_ = std::make_unique<SoundTrack>();
  }

  bool Start(int* code, std::string* error) {
    *code = kExitBadInput;
    if (!o_.keys_file.empty() && (!LoadKeyScript(o_.keys_file, &script_, error) ||
                                  !CheckKeysPerTick(script_, true, o_.keys_file, error))) {
      return false;
    }
    const bool host = o_.net == Options::Net::Host;
    // The host's stage comes from its own seed; the guest's waits for the host's.
    if (host && !Startup(game_, o_.sheet, error)) return false;
    if (!host) ClickPlayer2(game_, o_.p2);  // the guest's own fighter, told to the host in its hello
    if (!session_->Open(error)) return false;
    if (host && o_.spectators_port >= 0 && !feed_) {
      feed_ = std::make_unique<watch::Feed>();
      if (!feed_->Open(o_.spectators_address, static_cast<std::uint16_t>(o_.spectators_port), error))
        return false;
      Status("spectators watch on UDP port " + std::to_string(feed_->Port()));
    }
    if (feed_) recorder_.Listen(feed_.get());
    StartClock();
    guest_deadline_ms_ = clock_->NowMs() + kGuestWaitMs;
    stage_ = host ? Stage::WaitGuest : Stage::Guest;
    return true;
  }

  void Step(int wait_ms) {
    session_->Update(wait_ms);
    if (feed_) feed_->Service();  // the host's spectators, if any
    if (o_.net == Options::Net::Host) AdvanceHost();
  }

  bool Done() const { return session_->Over(); }

  std::unique_ptr<net::Session> OwnSession(const net::SessionSettings& settings,
                                           std::unique_ptr<net::Transport> own) {
    if (!own) own = std::make_unique<net::Link>(settings.link);
    return std::make_unique<net::Session>(game_, source_, *this, settings, std::move(own),
                                          std::make_unique<net::WallClock>());
  }

  std::uint64_t WakeAtMs() const {
    const std::uint64_t wake = session_->WakeAtMs();
    return stage_ == Stage::WaitGuest ? std::min(wake, guest_deadline_ms_ + 1) : wake;
  }

  const net::Session& Session() const { return *session_; }

  int Finish(std::string* error) {
    StopClock();
    summary_.ticks = ticks_;
    if (failure_.empty() && status_code_ == kExitOk && !o_.wav_file.empty()) {
      std::string why;
      if (!track_->Write(o_.wav_file, &why)) Fail(kExitFailed, why);
    }
    if (failure_.empty() && status_code_ == kExitOk) PrintSummary();
    out_.flush();  // the trace so far, also when the run failed
    if (failure_.empty() && status_code_ == kExitOk && !o_.save_replay_file.empty()) {
      if (!recorder_.HasLast()) {
        Fail(kExitFailed,
             "no bout to keep as a replay" + (recorder_.Failure().empty() ? "" : ": " + recorder_.Failure()));
      } else if (std::string why; !replay::SaveReplay(o_.save_replay_file, recorder_.Last(), &why)) {
        Fail(kExitFailed, why);
      }
    }
    if (!failure_.empty()) {
      *error = failure_;
      return status_code_ == kExitOk ? kExitFailed : status_code_;
    }
    return status_code_;
  }

  void Status(const std::string& line) override { StatusLine(line); }

  void Welcomed(std::uint64_t seed) override {
    stage_seed_ = seed;
    source_.SetState(seed);
    std::string error;
    if (!Startup(game_, o_.sheet, &error)) Fail(kExitBadInput, error);
  }

  void CollectKeys(std::int64_t tick) override {
    while (next_key_ < script_.size() && script_[next_key_].tick <= tick) {
      const KeyEvent& e = script_[next_key_++];
      if (e.tick == tick) session_->LocalKey(e.code, e.down);
    }
  }

  // The game stands as the bout's start left it, just before `begin`.
  void BoutStarting() override {
    rnd_.Clear();
    recorder_.BoutStarting(game_, source_.State(), stage_seed_, session_->NextTick());
  }

  void BoutStarted(std::uint32_t bout, std::uint32_t select_ticks) override {
    recorder_.BoutStarted(game_, bout, select_ticks);
    match_ = bout;
    ++summary_.matches;
    if (o_.output == Output::Trace)
      out_ << trace::BeginLine(bout, static_cast<int>(select_ticks), rnd_.Draws(), game_.s);
    Check("at the start of match " + std::to_string(bout));
  }

  void BeforeTick(std::int64_t, bool) override {
    rnd_.Clear();
    if (feed_) feed_->Service();
    before_ = game_.s;
  }

  void AfterTick(std::int64_t tick, const net::TickInput& p1, const net::TickInput& p2, bool) override {
    if (tick == fault_tick_) ++game_.s.Wins[1];  // a fault only the checksum sees
    std::vector<KeyEvent> keys;
    for (const net::TickInput* in : {&p1, &p2}) {
      for (int i = 0; i < in->count; ++i) keys.push_back(KeyEvent{tick, in->keys[i].down, in->keys[i].code});
    }
    recorder_.AfterTick(tick, p1, p2);
    if (track_) sounds_[tick] = sound::TickEvents(before_, game_.s);
    if (o_.output == Output::Trace) {
      const std::string line = trace::TickLine(tick, keys, rnd_.Draws(), game_.s);
      lines_.Ran(tick, o_.sound_trace ? WithSounds(line, sounds_[tick]) : line);
    }
    Check("after tick " + std::to_string(tick));
  }

  void Confirmed(std::int64_t tick) override {
    ticks_ = tick;
    recorder_.Confirmed(game_, source_.State(), tick, session_->NextTick() - 1);
    HearConfirmed(tick);
    out_ << lines_.Confirmed(tick);
  }

  void BoutOver(bool finished) override {
    recorder_.BoutOver(game_, source_.State(), ticks_, session_->NextTick() - 1);
    if (!finished) {
      ++summary_.results[0];
      return;
    }
    RecordMatchEnd(o_, match_, game_.s, shell_.LastMessage(), out_, &summary_);
  }

  void Desynced(std::int64_t tick, const GameState& mine, const GameState* theirs) override {
    const bool host = o_.net == Options::Net::Host;
    const std::string file =
        "karstenelumdra-desync-" + std::to_string(tick) + (host ? "-host" : "-guest") + ".json";
    std::ofstream report(file);
    report << trace::SideStateLine(host ? "host" : "guest", tick, mine);
    if (theirs) report << trace::SideStateLine(host ? "guest" : "host", tick, *theirs);
    // The session closes the link itself, with the desync as its reason.
    Fail(kExitFailed, "desync at tick " + std::to_string(tick) + ": both states are in " + file, false);
  }

  void Ended(net::Ending ending, const std::string& why) override {
    switch (ending) {
      case net::Ending::Finished:
        break;
      case net::Ending::Refused:
        Fail(kExitBadInput, why);
        break;
      case net::Ending::Lost:
      case net::Ending::Left:
        Fail(kExitFailed, why);
        break;
    }
  }

 private:
  enum class Stage { Guest, WaitGuest, Match, Finishing };

  // The host's run: a guest, then each match from its selection screen, then the end.
  void AdvanceHost() {
    if (stage_ == Stage::WaitGuest) {
      if (session_->Over()) return;
      if (session_->phase() != net::Session::Phase::Ready) {
        if (clock_->NowMs() > guest_deadline_ms_) {
          Fail(kExitBadInput,
               "no guest joined UDP port " + std::to_string(session_->Port()) + " within 20 s");
        }
        return;
      }
      stage_ = Stage::Match;
      match_number_ = 0;
    }
    if (stage_ != Stage::Match || session_->InBout()) return;
    if (++match_number_ <= o_.matches && ticks_ < o_.ticks && Going()) {
      for (int k = 0; k < o_.select_ticks && game_.controls.Timer2; ++k) Timer2Tick(game_);
      ClickCom(game_, o_.cpu);
      ClickPlayer1(game_, o_.p1);
      if (session_->Begin()) return;
      Fail(kExitFailed, "match " + std::to_string(match_number_) + " did not start");
    }
    stage_ = Stage::Finishing;
    if (!session_->Over()) session_->Finish();
  }

  // The file keeps what both sides agree on: each confirmed tick's final sounds
  // at its own time, the same as an offline run of the same keys.
  void HearConfirmed(std::int64_t tick) {
    if (!track_) return;
    auto it = sounds_.begin();
    for (; it != sounds_.end() && it->first <= tick; ++it) {
      track_->Ran(it->first, it->second, false);
      track_->Confirmed(it->first);
      track_->Advance();
    }
    sounds_.erase(sounds_.begin(), it);
  }

  bool Going() const { return failure_.empty() && !session_->Over(); }

  void Check(const std::string& where) {
    if (!o_.check_invariants) return;
    const std::string broken = CheckMatchState(game_.s);
    if (!broken.empty()) Fail(kExitFailed, "invariant broken " + where + ": " + broken);
  }

  void Fail(int code, const std::string& why, bool leave = true) {
    if (!failure_.empty()) return;
    failure_ = why;
    status_code_ = code;
    if (leave && !session_->Over()) session_->Leave();
  }

  std::unique_ptr<net::Session> session_;
  net::WallClock wall_;
  const net::Clock* clock_;
  std::unique_ptr<watch::Feed> feed_;  // the host's spectators' port, if any
  Stage stage_ = Stage::Guest;
  std::int64_t match_number_ = 0;
  std::uint64_t guest_deadline_ms_ = 0;
  std::vector<KeyEvent> script_;
  std::size_t next_key_ = 0;
  trace::Unconfirmed lines_;  // the trace's lines of guessed ticks
  replay::SessionRecorder recorder_;
  std::uint64_t stage_seed_ = o_.seed;
  std::unique_ptr<SoundTrack> track_;
  std::map<std::int64_t, sound::TickSounds> sounds_;
  GameState before_{};
  std::int64_t ticks_ = 0;
  std::int64_t match_ = 0;
  const std::int64_t fault_tick_;  // --desync-at, -1 off
  std::string failure_;
  int status_code_ = kExitOk;
};

NetSide::NetSide(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
                 std::unique_ptr<net::Transport> transport, const net::PeerAddress& where,
                 std::unique_ptr<watch::Feed> feed)
    : events_(std::make_unique<Events>(options, out, status, summary, nullptr, nullptr, std::move(transport),
                                       where, std::move(feed))) {}

NetSide::NetSide(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
                 net::Transport& transport, const net::Clock& clock)
    : events_(std::make_unique<Events>(options, out, status, summary, &transport, &clock, nullptr,
                                       net::PeerAddress{})) {}

NetSide::~NetSide() = default;

bool NetSide::Start(int* code, std::string* error) {
  return events_->Start(code, error);
}

void NetSide::Step(int wait_ms) {
  events_->Step(wait_ms);
}

bool NetSide::Done() const {
  return events_->Done();
}

std::uint64_t NetSide::WakeAtMs() const {
  return events_->WakeAtMs();
}

int NetSide::Finish(std::string* error) {
  return events_->Finish(error);
}

const net::Session& NetSide::Session() const {
  return events_->Session();
}

namespace {

// Meets the other player through the relay's room: the session's transport and
// where the other side is; null with *error set when that fails. The creator's
// spectators' port, if any, registers for the room as soon as it has its code,
// before a guest can have heard it.
std::unique_ptr<net::Transport> MeetInRoom(const Options& o, std::ostream& status, net::PeerAddress* where,
                                           watch::Feed* feed, std::string* error) {
  net::RendezvousSettings settings;
  settings.create = o.net == Options::Net::Host;
  settings.relay_host = o.relay_host;
  settings.relay_port = o.relay_port;
  settings.code = o.room_code;
  // For the tests only: KNL_TEST_NO_PUNCH=1 leaves the direct paths untried, so the relay carries the run.
  if (const char* no = std::getenv("KNL_TEST_NO_PUNCH")) settings.punch = std::string(no) != "1";
  net::Rendezvous meeting(settings);
  if (!meeting.Start(error)) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuestWaitMs);
  bool told = false;
  bool feed_failed = false;
  while (meeting.state() != net::Rendezvous::State::Done &&
         meeting.state() != net::Rendezvous::State::Failed) {
    if (settings.create && std::chrono::steady_clock::now() > deadline) {
      *error = "no guest joined room " + net::FormatRoomCode(meeting.Code()) + " within 20 s";
      return nullptr;
    }
    meeting.Step(20);
    if (feed) feed->Service();
    if (feed && !feed_failed && !feed->RoomFailure().empty()) {
      status << "karstenelumdra-sim: " << feed->RoomFailure() << std::endl;
      feed_failed = true;
    }
    if (!told && settings.create && meeting.state() == net::Rendezvous::State::Waiting) {
      if (feed) feed->ShowInRoom(meeting.Relay(), meeting.Code(), meeting.Nonce());
      status << "room " << net::FormatRoomCode(meeting.Code()) << std::endl;
      told = true;
    }
  }
  if (meeting.state() == net::Rendezvous::State::Failed) {
    *error = meeting.Failure();
    return nullptr;
  }
  *where = meeting.Path();
  status << "karstenelumdra-sim: " << (meeting.Direct() ? "direct to " : "through the relay at ")
         << net::AddressText(*where) << std::endl;
  return meeting.TakeTransport(SettingsOf(o).link);
}

}  // namespace

int RunNetworked(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
                 std::string* error) {
  *summary = Summary{};
  std::unique_ptr<net::Transport> transport;
  net::PeerAddress where;
  std::unique_ptr<watch::Feed> feed;
  if (options.room) {
    if (options.net == Options::Net::Host && options.spectators_port >= 0) {
      feed = std::make_unique<watch::Feed>();
      if (!feed->Open(options.spectators_address, static_cast<std::uint16_t>(options.spectators_port), error))
        return kExitBadInput;
      status << "karstenelumdra-sim: spectators watch by the room's code, on UDP port " << feed->Port()
             << std::endl;
    }
    transport = MeetInRoom(options, status, &where, feed.get(), error);
    if (!transport) return kExitBadInput;
  }
  NetSide side(options, out, status, summary, std::move(transport), where, std::move(feed));
  int code = kExitOk;
  if (!side.Start(&code, error)) return code;
  while (!side.Done()) side.Step(20);
  return side.Finish(error);
}

}  // namespace knl::sim
