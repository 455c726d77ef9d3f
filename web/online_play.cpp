#include "web/online_play.h"

#include <algorithm>
#include <vector>

#include "engine/startup.h"
#include "net/room_code.h"
#include "sound/events.h"
#include "sound/synth.h"

namespace knl::web {
namespace {

// A meeting waits on people, not ticks.
constexpr int kMeetingStepMs = 20;
// The longest the session sleeps between two steps, so the link's resends and
// time-outs go on even without a deadline of the session's own.
constexpr int kMaxSleepMs = 50;

}  // namespace

OnlinePlay::OnlinePlay(Game& game, SplitMixRandom& generator, trace::RecordingRandom& draws, PageTrace& trace,
                       std::unique_ptr<Pipe> pipe, const net::Clock& clock, const OnlineSetup& setup,
                       Replay* script)
    : game_(game),
      generator_(generator),
      draws_(draws),
      trace_(trace),
      clock_(clock),
      setup_(setup),
      script_(script),
      room_(std::move(pipe), setup.create, setup.code, setup.nonce, setup.relay) {}

OnlinePlay::~OnlinePlay() {
  if (session_ && !session_->Over()) session_->Leave();  // the other side hears goodbye rather than silence
}

void OnlinePlay::Step() {
  if (over_) return;
  if (!session_) {
    room_.Step(clock_.NowMs());
    if (room_.state() == RelayRoom::State::Closed) {
      message_ = room_.Failure();
      over_ = true;
    } else if (room_.state() == RelayRoom::State::Connected) {
      OpenSession();
    }
    return;
  }
  session_->Update(0);
  if (session_->Over()) Close();
}

void OnlinePlay::KeepAlive() {
  if (session_ && !session_->Over()) session_->Update(0);
}

int OnlinePlay::WakeMs() const {
  if (over_) return -1;
  if (!session_) return kMeetingStepMs;
  return std::clamp(session_->MsToWake(), 1, kMaxSleepMs);
}

void OnlinePlay::OpenSession() {
  net::SessionSettings settings;
  settings.role = setup_.create ? net::Role::Host : net::Role::Guest;
  settings.seed = setup_.stage_seed;
  settings.tick_limit = setup_.tick_limit;
  settings.select_ticks = setup_.select_ticks;
  transport_ = std::make_unique<net::DatagramTransport>(room_.Link(), room_.Way(), clock_);
  net::SessionEvents& events = *this;
  session_ = std::make_unique<net::Session>(game_, generator_, events, settings, *transport_, clock_);
  std::string error;
  if (!session_->Open(&error)) {
    message_ = error;
    Close();
  }
}

void OnlinePlay::Close() {
  session_.reset();
  transport_.reset();
  over_ = true;
}

OnlinePlay::State OnlinePlay::state() const {
  if (over_) return State::Over;
  if (!session_) {
    switch (room_.state()) {
      case RelayRoom::State::Waiting:
        return State::Waiting;
      case RelayRoom::State::Linking:
      case RelayRoom::State::Connected:
        return State::Connecting;
      default:
        return State::Meeting;
    }
  }
  if (session_->Over()) return State::Over;
  const net::Session::Phase phase = session_->phase();
  return phase == net::Session::Phase::Connecting || phase == net::Session::Phase::Settling
             ? State::Connecting
             : State::Connected;
}

std::string OnlinePlay::RoomCode() const {
  if (session_ || !setup_.create || room_.Code() == 0) return {};
  return net::FormatRoomCode(room_.Code());
}

std::string OnlinePlay::TitleSuffix() const {
  const std::string head = std::string(" — ﾈｯﾄ ") + (setup_.create ? "1" : "2") + "P, ";
  switch (state()) {
    case State::Over:
      return {};
    case State::Meeting:
      return head + (setup_.create ? "asking the relay" : "joining");
    case State::Waiting:
      return head + "room " + RoomCode();
    case State::Connecting:
      return head + "connecting" + (session_ ? ", relay" : "");
    case State::Connected:
      break;
  }
  const std::string shown = session_->Waiting() ? "waiting" : std::to_string(session_->RoundTripMs()) + " ms";
  return head + shown + ", relay";
}

bool OnlinePlay::Ready() const {
  return session_ && session_->phase() == net::Session::Phase::Ready;
}

void OnlinePlay::Key(int code, bool down) {
  if (session_) session_->LocalKey(code, down);
}

bool OnlinePlay::Begin() {
  return session_ && setup_.create && session_->Begin();
}

void OnlinePlay::Choice() {
  if (session_) session_->LocalChoice();
}

void OnlinePlay::Finish() {
  if (session_ && setup_.create) session_->Finish();
}

void OnlinePlay::Leave() {
  if (session_) {
    session_->Leave();
  } else {
    over_ = true;
  }
}

void OnlinePlay::Welcomed(std::uint64_t seed) {
  // The guest's stage is drawn again, from the creator's seed.
  generator_.SetState(seed);
  setup_.stage_seed = seed;
  std::string error;
  if (!Startup(game_, setup_.sheet, &error)) {
    message_ = error;
    session_->Leave();
  }
}

void OnlinePlay::CollectKeys(std::int64_t tick) {
  if (!script_) return;
  std::vector<run::KeyEvent> keys;
  script_->KeysFor(tick, &keys);
  for (const run::KeyEvent& e : keys) session_->LocalKey(e.code, e.down);
}

void OnlinePlay::BoutStarting() {
  draws_.Clear();
}

void OnlinePlay::BoutStarted(std::uint32_t bout, std::uint32_t select_ticks) {
  bout_ = bout;
  if (hearing_) hearing_->NewBout();
  trace_.Begin(bout, static_cast<int>(select_ticks), draws_.Draws(), game_.s);
}

void OnlinePlay::BeforeTick(std::int64_t, bool) {
  draws_.Clear();
  before_ = game_.s;
}

// Every run of a tick is heard against its earlier ones: what a correction
// brings starts cut by the time gone, what it takes away stops.
void OnlinePlay::AfterTick(std::int64_t tick, const net::TickInput& p1, const net::TickInput& p2,
                           bool replay) {
  std::vector<run::KeyEvent> keys;
  for (const net::TickInput* in : {&p1, &p2}) {
    for (int i = 0; i < in->count; ++i)
      keys.push_back(run::KeyEvent{tick, in->keys[i].down, in->keys[i].code});
  }
  trace_.Ran(tick, keys, draws_.Draws(), game_.s);
  if (!hearing_) return;
  const std::int64_t now = static_cast<std::int64_t>(clock_.NowMs()) * (sound::kRate / 1000);
  hearing_->TickRan(tick, sound::TickEvents(before_, game_.s), replay, now);
}

void OnlinePlay::Confirmed(std::int64_t tick) {
  trace_.Confirmed(tick);
  if (hearing_) hearing_->Confirmed(tick);
}

void OnlinePlay::BoutOver(bool finished) {
  if (finished) trace_.End(bout_, game_.s.Over, result_ ? result_() : std::string(), game_.s);
}

void OnlinePlay::Ended(net::Ending ending, const std::string& why) {
  trace_.DropUnconfirmed();
  if (ending == net::Ending::Left && message_.empty()) return;
  // A closed pipe says it plainly: the relay is gone, not the other player.
  if (message_.empty()) message_ = room_.Way().Closed() ? room_.Way().Failure() : why;
}

}  // namespace knl::web
