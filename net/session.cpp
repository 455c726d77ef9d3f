#include "net/session.h"

#include <algorithm>

#include "engine/fight.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "engine/select.h"
#include "net/checksum.h"
#include "net/state_vars.h"

namespace knl::net {
namespace {

constexpr int kKeepAliveMs = 50;
constexpr int kConnectMs = 5000;
constexpr int kDesyncWaitMs = 1000;
constexpr int kScreenSumEvery = 8;
constexpr int kFinishMs = 5000;
// The goodbye and what is held before it get this long to leave, beyond the
// emulated delay.
constexpr int kGoodbyeMs = 1000;

// The stage drawn from the seed and the sprite sheet: both sides must draw
// every frame from the same two.
std::uint64_t PicturesChecksum(const Game& g) {
  return SurfaceChecksum(g.v.Back) * 31 + SurfaceChecksum(g.v.Chra);
}

// The host's settings for its guest, with its version.
Message WelcomeMessage(const Game& g, const SessionSettings& settings, std::uint64_t tick_limit) {
  Message w;
  w.kind = Kind::Welcome;
  w.welcome.seed = settings.seed;
  w.welcome.cpu = static_cast<std::uint8_t>(g.s.Cpu[0] + 2 * g.s.Cpu[1]);
  w.welcome.chara = static_cast<std::uint8_t>(g.s.Chara[0]);
  w.welcome.tick_limit = tick_limit;
  w.welcome.back_sum = PicturesChecksum(g);
  w.welcome.version = settings.version;
  return w;
}

std::string VersionsDiffer(const std::string& who, const Version& theirs, const Version& mine) {
  return who + " runs version " + VersionText(theirs) + " of the game, this side " + VersionText(mine) +
         ": both need the same version";
}

}  // namespace

Session::Session(Game& g, SplitMixRandom& generator, SessionEvents& events, const SessionSettings& settings,
                 std::unique_ptr<Transport> link, std::unique_ptr<Clock> clock)
    : Session(g, generator, events, settings, *link, *clock) {
  own_link_ = std::move(link);
  own_clock_ = std::move(clock);
}

Session::Session(Game& g, SplitMixRandom& generator, SessionEvents& events, const SessionSettings& settings,
                 Transport& transport, const Clock& clock)
    : g_(g),
      generator_(generator),
      events_(events),
      settings_(settings),
      link_(&transport),
      clock_(&clock),
      rollback_(g, generator,
                [this](std::int64_t tick, const TickInput& p1, const TickInput& p2, bool replay) {
                  events_.BeforeTick(tick, replay);
                  Deliver(p1, g_.s);
                  Deliver(p2, g_.s);
                  FightTick(g_);
                  events_.AfterTick(tick, p1, p2, replay);
                }),
      me_(settings.role == Role::Host ? 0 : 1),
      them_(1 - me_) {
  settings_.input_delay = std::clamp(settings_.input_delay, 0, 3);
  settings_.tick_ms = std::max(1, settings_.tick_ms);
  tick_limit_ = settings_.tick_limit;
}

Session::~Session() = default;

std::string Session::OtherSide() const {
  return settings_.address.empty() ? "the other player"
                                   : settings_.address + ":" + std::to_string(settings_.port);
}

bool Session::Open(std::string* error) {
  const bool ok = settings_.role == Role::Host ? link_->Listen(settings_.address, settings_.port, error)
                                               : link_->Connect(settings_.address, settings_.port, error);
  if (!ok) {
    phase_ = Phase::Over;
    return false;
  }
  const std::uint64_t now = clock_->NowMs();
  connect_deadline_ms_ = now + kConnectMs;
  last_update_ms_ = now;
  if (settings_.role == Role::Host) {
    // A page has no port of its own: its guest comes through the relay.
    events_.Status(link_->Port() != 0
                       ? "hosting on UDP port " + std::to_string(link_->Port()) + ", waiting for a guest"
                       : "waiting for a guest");
  } else {
    events_.Status("connecting to " + OtherSide());
  }
  return true;
}

void Session::Update(int wait_ms) {
  const std::uint64_t end = clock_->NowMs() + static_cast<std::uint64_t>(std::max(0, wait_ms));
  const bool nested = busy_;
  busy_ = true;
  if (!nested && CheckOwnStop(last_update_ms_)) {
    busy_ = nested;
    return;
  }
  do {
    const std::uint64_t now = clock_->NowMs();
    // Inside a modal message only the keep-alive falls due.
    const std::uint64_t wake = nested ? (connected_ ? last_sent_ms_ + kKeepAliveMs : UINT64_MAX) : WakeAtMs();
    const std::uint64_t until = std::min(end, wake);
    LinkEvent e;
    bool got = link_->Poll(until > now ? static_cast<int>(until - now) : 0, &e);
    // Back far later than asked: this side was stopped, and what waits is stale.
    if (!nested && CheckOwnStop(std::max(until, now))) break;
    // Whatever has arrived is read before the next tick runs.
    for (; got && phase_ != Phase::Over; got = link_->Poll(0, &e)) Handle(e);
    if (phase_ == Phase::Over) break;
    if (nested) {
      if (connected_ && clock_->NowMs() >= last_sent_ms_ + kKeepAliveMs) SendInputs();
    } else {
      Step();
    }
  } while (phase_ != Phase::Over && clock_->NowMs() < end);
  if (!nested) last_update_ms_ = clock_->NowMs();
  busy_ = nested;
}

std::uint64_t Session::WakeAtMs() const {
  if (phase_ == Phase::Over) return UINT64_MAX;
  if (!connected_) return settings_.role == Role::Guest ? connect_deadline_ms_ + 1 : UINT64_MAX;
  std::uint64_t wake = last_heard_ms_ + (told_waiting_ ? kLostMs : kWaitingMs) + 1;
  wake = std::min(wake, last_sent_ms_ + kKeepAliveMs);
  if (desync_tick_ != 0) return std::min(wake, desync_deadline_ms_ + 1);
  if (phase_ == Phase::InBout) {
    if (TickMayRun()) wake = std::min(wake, next_due_ms_);
    if (stalled_tick_ != 0 && !told_stall_) wake = std::min(wake, stalled_since_ms_ + kWaitingMs);
  }
  if (phase_ == Phase::Ready && finishing_) wake = std::min(wake, finish_deadline_ + 1);
  // A bout start or a goodbye that came during the last bout is taken at once.
  const bool answer_due = done_received_ && reported_ >= done_last_tick_;
  if (phase_ == Phase::Ready && (pending_start_ || pending_choice_ || answer_due)) return clock_->NowMs();
  return wake;
}

int Session::MsToWake() const {
  const std::uint64_t wake = WakeAtMs();
  const std::uint64_t now = clock_->NowMs();
  return wake <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(wake - now, INT32_MAX));
}

bool Session::Waiting() const {
  if (phase_ == Phase::Connecting || phase_ == Phase::Over) return false;
  const std::uint64_t now = clock_->NowMs();
  return now > last_heard_ms_ + kWaitingMs ||
         (stalled_tick_ != 0 && now >= stalled_since_ms_ + kStallShownMs);
}

void Session::LocalKey(int code, bool down) {
  const int key = KeyForPlayer(code, me_);
  if (key != 0) pending_keys_.push_back(KeyChange{static_cast<std::uint8_t>(key), down});
}

void Session::LocalChoice() {
  if (phase_ != Phase::Ready && phase_ != Phase::Settling) return;
  Message m;
  m.kind = Kind::Choice;
  m.choice.chara = static_cast<std::uint8_t>(g_.s.Chara[me_]);
  m.choice.cpu = static_cast<std::uint8_t>(g_.s.Cpu[0] + 2 * g_.s.Cpu[1]);
  SendMessage(m, true);
}

bool Session::Begin() {
  if (settings_.role != Role::Host || phase_ != Phase::Ready || !g_.controls.begin || finishing_)
    return false;
  if (tick_limit_ != 0 && static_cast<std::uint64_t>(rollback_.Next()) > tick_limit_) return false;
  Message m;
  m.kind = Kind::Start;
  m.start.bout = ++bout_;
  m.start.first_tick = static_cast<std::uint32_t>(rollback_.Next());
  m.start.select_ticks = settings_.select_ticks;
  m.start.random_state = generator_.State();
  m.start.vars = VarsOf(g_.s);
  m.start.pen = PenOf(g_.v.Main);
  SendMessage(m, true);
  StartBout(m.start);
  return true;
}

void Session::Finish() {
  if (settings_.role != Role::Host || phase_ == Phase::Over || finishing_) return;
  finishing_ = true;
  finish_deadline_ = clock_->NowMs() + kFinishMs;
}

void Session::Leave() {
  End(Ending::Left, "disconnected", CloseReason::Bye);
}

void Session::End(Ending ending, const std::string& why, CloseReason reason, int linger_ms) {
  if (phase_ == Phase::Over) return;
  phase_ = Phase::Over;
  link_->Close(reason, linger_ms);
  connected_ = false;
  // A bout cut off goes back to the offline selection screen, settings kept.
  if (g_.controls.Timer1) ReturnToSelect(g_);
  events_.Ended(ending, why);
}

// The emulated delay holds the goodbye back: it gets that long and more to leave.
int Session::GoodbyeLingerMs() const {
  return kGoodbyeMs + 2 * (settings_.link.delay_ms + settings_.link.jitter_ms);
}

void Session::SendMessage(const Message& m, bool reliable) {
  link_->Send(Encode(m), reliable);
}

void Session::Handle(const LinkEvent& e) {
  const std::uint64_t now = clock_->NowMs();
  switch (e.kind) {
    case LinkEvent::Kind::Connected:
      if (connected_) break;
      connected_ = true;
      last_heard_ms_ = now;
      phase_ = Phase::Settling;
      if (settings_.role == Role::Guest) {
        Message m;
        m.kind = Kind::Hello;
        m.hello.chara = static_cast<std::uint8_t>(g_.s.Chara[1]);
        m.hello.version = settings_.version;
        SendMessage(m, true);
        events_.Status("connected to " + OtherSide());
      } else {
        events_.Status("a guest connected");
      }
      SendInputs();
      break;
    case LinkEvent::Kind::Message: {
      Message m;
      std::string error;
      // Garbage, cut, forged or foreign messages are dropped and change nothing.
      if (!Decode(e.bytes.data(), e.bytes.size(), them_, &m, &error)) return;
      last_heard_ms_ = now;
      HandleMessage(m);
      break;
    }
    case LinkEvent::Kind::Closed: {
      connected_ = false;
      if (desync_tick_ != 0) {
        desync_deadline_ms_ = 0;  // the other side has reported and gone: report now
        FinishDesync();
        break;
      }
      // Turned away before the hand-shake completed: refused, not lost.
      const bool connecting = phase_ == Phase::Connecting || phase_ == Phase::Settling ||
                              e.reason == CloseReason::Full || e.reason == CloseReason::Version;
      if (done_sent_) {
        End(Ending::Finished, "the run is over", CloseReason::None);
      } else if (done_received_ && e.reason == CloseReason::Bye) {
        // The host left after its Done; every input of the last bout is here.
        if (phase_ == Phase::InBout) {
          rollback_.Correct();
          SettleConfirmed();
        }
        End(Ending::Finished, "the host ended the run", CloseReason::None);
      } else if (connecting) {
        End(Ending::Refused,
            e.reason == CloseReason::None ? "no answer from " + OtherSide() : CloseText(e.reason),
            CloseReason::None);
      } else {
        End(Ending::Lost, CloseText(e.reason), CloseReason::None);
      }
      break;
    }
    case LinkEvent::Kind::None:
      break;
  }
}

void Session::HandleMessage(const Message& m) {
  const bool host = settings_.role == Role::Host;
  switch (m.kind) {
    case Kind::Hello:
      if (!host || phase_ != Phase::Settling) return;
      if (m.hello.version != settings_.version) {
        // The guest learns this side's version from the Welcome before the goodbye.
        SendMessage(WelcomeMessage(g_, settings_, tick_limit_), true);
        End(Ending::Refused, VersionsDiffer("the guest", m.hello.version, settings_.version),
            CloseReason::Version);
        return;
      }
      ClickPlayer2(g_, m.hello.chara);
      SendMessage(WelcomeMessage(g_, settings_, tick_limit_), true);
      phase_ = Phase::Ready;
      break;
    case Kind::Welcome:
      if (host || phase_ != Phase::Settling) return;
      if (m.welcome.version != settings_.version) {
        End(Ending::Refused, VersionsDiffer("the host", m.welcome.version, settings_.version),
            CloseReason::Version);
        return;
      }
      events_.Welcomed(m.welcome.seed);
      if (PicturesChecksum(g_) != m.welcome.back_sum) {
        End(Ending::Lost, "the stage or the sprite sheet differs from the host's (desync)",
            CloseReason::Desync);
        return;
      }
      tick_limit_ = m.welcome.tick_limit;
      ClickPlayer1(g_, m.welcome.chara);
      ClickCom(g_, m.welcome.cpu);
      phase_ = Phase::Ready;
      break;
    case Kind::Choice:
      if (phase_ == Phase::InBout) {
        pending_choice_ = std::make_unique<Choice>(m.choice);
      } else if (phase_ == Phase::Ready) {
        ApplyChoice(m.choice);
      }
      break;
    case Kind::Start:
      if (host || phase_ == Phase::Connecting || phase_ == Phase::Settling) return;
      pending_start_ = std::make_unique<Start>(m.start);
      break;
    case Kind::Inputs:
      HandleInputs(m.inputs);
      break;
    case Kind::Desync:
      if (!desync_theirs_) desync_theirs_ = std::make_unique<StateVars>(m.desync.vars);
      if (desync_tick_ == 0) ReportDesync(m.desync.tick);
      break;
    case Kind::Done:
      if (host) {
        // The guest has settled every tick of the run: both may go.
        if (done_sent_) End(Ending::Finished, "the run is over", CloseReason::Bye, GoodbyeLingerMs());
      } else if (!done_received_) {
        done_received_ = true;
        done_last_tick_ = m.done.last_tick;
      }
      break;
  }
}

void Session::ApplyChoice(const Choice& c) {
  if (settings_.role == Role::Host) {
    ClickPlayer2(g_, c.chara);
  } else {
    ClickPlayer1(g_, c.chara);
    ClickCom(g_, c.cpu);
  }
}

void Session::HandleInputs(const Inputs& in) {
  // A replayed or forged message may repeat ticks; it may not change one.
  for (int i = 0; i < in.count; ++i) {
    if (rollback_.Inputs().Add(them_, static_cast<std::int64_t>(in.first) + i, in.ticks[i]) ==
        InputLog::Added::Conflict) {
      return;
    }
  }
  outgoing_.Acknowledged(in.ack, local_assigned_);
  time_.Heard(clock_->NowMs(), in.stamp, in.echo, in.held, in.now_tick);
  if (in.sum_tick != 0 && sums_.Theirs(in.sum_tick, in.sum)) ReportDesync(in.sum_tick);
}

void Session::StartBout(const Start& start) {
  if (settings_.role == Role::Guest) {
    std::string error;
    if (start.first_tick != rollback_.Next() || !ApplyVars(start.vars, &g_.s, &error)) {
      End(Ending::Lost, "the host's bout start does not fit this game" + (error.empty() ? "" : ": " + error),
          CloseReason::Protocol);
      return;
    }
    generator_.SetState(start.random_state);
    ApplyPen(start.pen, &g_.v.Main);
  }
  bout_ = start.bout;
  events_.BoutStarting();
  ClickBegin(g_);
  rollback_.StartBout(start.first_tick);
  // The input delay's first ticks carry what was pressed before the bout.
  while (local_assigned_ + 1 < start.first_tick + settings_.input_delay) AssignOne(local_assigned_ + 1);
  phase_ = Phase::InBout;
  stalled_tick_ = 0;
  next_due_ms_ = clock_->NowMs() + static_cast<std::uint64_t>(settings_.tick_ms);
  events_.BoutStarted(start.bout, start.select_ticks);
}

// A side that was itself stopped for longer than the silence rule (it last
// ran, or meant to wake, at `running_at_ms`) has been given up by the other:
// it says so and leaves, without waiting again.
bool Session::CheckOwnStop(std::uint64_t running_at_ms) {
  if (!connected_ || phase_ == Phase::Over) return false;
  const std::uint64_t now = clock_->NowMs();
  if (now <= running_at_ms + kLostMs) return false;
  const std::uint64_t stopped_s = (now - running_at_ms + 500) / 1000;
  End(Ending::Lost,
      "this side was stopped for " + std::to_string(stopped_s) + " s: the link to the other side was lost",
      CloseReason::Silent);
  return true;
}

void Session::Step() {
  if (phase_ == Phase::Connecting) {
    CheckConnecting();
    return;
  }
  if (!CheckSilence()) return;
  if (desync_tick_ != 0) {
    FinishDesync();
    return;
  }
  if (phase_ == Phase::InBout) {
    StepBout();
  } else {
    StepBetweenBouts();
  }
  if (phase_ != Phase::Over && clock_->NowMs() >= last_sent_ms_ + kKeepAliveMs) SendInputs();
}

void Session::CheckConnecting() {
  if (settings_.role == Role::Guest && clock_->NowMs() > connect_deadline_ms_) {
    End(Ending::Refused, "no answer from " + OtherSide() + " within 5 s", CloseReason::None);
  }
}

// Silent for a second: waiting; for five: gone. False once gone.
bool Session::CheckSilence() {
  const std::uint64_t now = clock_->NowMs();
  if (now > last_heard_ms_ + kLostMs) {
    if (done_sent_) {
      End(Ending::Finished, "the run is over", CloseReason::Bye);  // the guest had every input
    } else {
      End(Ending::Lost, "the other side was silent for 5 s: disconnected", CloseReason::Silent);
    }
    return false;
  }
  const bool waiting = now > last_heard_ms_ + kWaitingMs;
  if (waiting && !told_waiting_)
    events_.Status("waiting for the other side: silent for 1 s, disconnecting after 5 s");
  told_waiting_ = waiting;
  return true;
}

// Once the other side's state has come, or a second has passed, both states
// are reported and the session ends.
void Session::FinishDesync() {
  if (!desync_theirs_ && clock_->NowMs() <= desync_deadline_ms_) return;
  const DesyncCheck::Sum* kept = sums_.MineAt(desync_tick_);
  const GameState mine = kept ? kept->s : g_.s;
  GameState theirs = mine;
  std::string unused;
  const bool have = desync_theirs_ && ApplyVars(*desync_theirs_, &theirs, &unused);
  events_.Desynced(desync_tick_, mine, have ? &theirs : nullptr);
  End(Ending::Lost, "desync at tick " + std::to_string(desync_tick_) + ": the two games differ",
      CloseReason::Desync);
}

void Session::StepBout() {
  const int again = rollback_.Correct();
  replayed_ += again;
  SettleConfirmed();
  if (phase_ != Phase::InBout) return;
  const std::uint64_t now = clock_->NowMs();
  if (now >= next_due_ms_) {
    RunDueTick();
  } else if (again > 0) {
    g_.shell.Present();  // the corrected picture, once
  }
}

void Session::StepBetweenBouts() {
  if (phase_ != Phase::Ready) return;
  if (pending_start_) {
    const Start start = *pending_start_;
    pending_start_.reset();
    StartBout(start);
    return;
  }
  if (pending_choice_) {
    ApplyChoice(*pending_choice_);
    pending_choice_.reset();
  }
  const std::uint64_t now = clock_->NowMs();
  if (done_sent_ && now > finish_deadline_) {
    // No answer in time: the guest has had every input it was going to get.
    End(Ending::Finished, "the run is over", CloseReason::Bye, GoodbyeLingerMs());
  } else if (finishing_ && !done_sent_ &&
             (outgoing_.AckedUpTo() >= local_assigned_ || now > finish_deadline_)) {
    SendDone();
    finish_deadline_ = now + kLostMs;
  } else if (done_received_ && reported_ >= done_last_tick_) {
    // Every tick of the run is settled here: the answer lets the host go.
    SendDone();
    End(Ending::Finished, "the host ended the run", CloseReason::Bye, GoodbyeLingerMs());
  }
}

// The host: the run is over, the guest has every input; it answers once it
// has settled every tick. The guest: its answer.
void Session::SendDone() {
  Message m;
  m.kind = Kind::Done;
  m.done.last_tick = static_cast<std::uint32_t>(reported_);
  SendMessage(m, true);
  if (settings_.role == Role::Host) done_sent_ = true;
}

bool Session::TickMayRun() const {
  const bool over_limit = tick_limit_ != 0 && static_cast<std::uint64_t>(rollback_.Next()) > tick_limit_;
  return g_.s.Over == 0 && !over_limit && rollback_.CanRun(them_);
}

// A due tick that may not run waits for the other side's inputs, asleep on the link.
void Session::NoteStall(std::uint64_t now) {
  if (stalled_tick_ != rollback_.Next()) {
    stalled_tick_ = rollback_.Next();
    stalled_since_ms_ = now;
    told_stall_ = false;
    ++stalled_ticks_;
  }
  longest_stall_ms_ = std::max(longest_stall_ms_, now - stalled_since_ms_);
  if (!told_stall_ && now >= stalled_since_ms_ + kWaitingMs) {
    told_stall_ = true;
    events_.Status("waiting for the other side's inputs (tick " + std::to_string(stalled_tick_) + ")");
  }
}

void Session::AssignOne(std::int64_t tick) {
  events_.CollectKeys(tick);
  TickInput in;
  while (!pending_keys_.empty() && in.Add(pending_keys_.front().code, pending_keys_.front().down)) {
    pending_keys_.pop_front();
  }
  rollback_.Inputs().Add(me_, tick, in);
  local_assigned_ = tick;
}

void Session::AssignLocal(std::int64_t tick) {
  while (local_assigned_ < tick + settings_.input_delay) AssignOne(local_assigned_ + 1);
}

void Session::RunDueTick() {
  const std::uint64_t period = static_cast<std::uint64_t>(settings_.tick_ms);
  const std::uint64_t now = clock_->NowMs();
  const bool over_limit = tick_limit_ != 0 && static_cast<std::uint64_t>(rollback_.Next()) > tick_limit_;
  if (g_.s.Over != 0 || over_limit) return;  // the bout's end waits to be confirmed
  if (!rollback_.CanRun(them_)) {
    NoteStall(now);
    return;
  }
  if (stalled_tick_ == rollback_.Next()) {
    longest_stall_ms_ = std::max(longest_stall_ms_, now - stalled_since_ms_);
    stalled_tick_ = 0;
  }
  AssignLocal(rollback_.Next());
  rollback_.RunNext();
  // The side that runs ahead slows by a tenth until the two agree.
  const std::uint64_t stretch =
      time_.AheadBy(clock_->NowMs(), rollback_.Next(), settings_.tick_ms) > 1 ? period / 10 + 1 : 0;
  next_due_ms_ = std::max(next_due_ms_ + period + stretch, clock_->NowMs());
  SettleConfirmed();
  SendInputs();
}

void Session::SettleConfirmed() {
  const std::int64_t confirmed = rollback_.Confirmed();
  while (reported_ < confirmed && phase_ == Phase::InBout) {
    const std::int64_t t = ++reported_;
    const Snapshot* after = rollback_.Before(t + 1);
    const GameState& s = after ? after->s : g_.s;
    const std::uint64_t random = after ? after->random : generator_.State();
    const Surface& main = after ? after->main : g_.v.Main;
    // The screen, the bulk of the work, goes into every eighth tick's sum and the bout's last.
    const bool last = t == rollback_.Next() - 1 && g_.s.Over != 0;
    const std::uint64_t sum =
        t % kScreenSumEvery == 0 || last ? Checksum(s, random, main) : Checksum(s, random);
    const bool differs = sums_.Mine(t, sum, s);
    events_.Confirmed(t);
    if (differs && desync_tick_ == 0) ReportDesync(t);
    if (desync_tick_ != 0) return;
    if (t == rollback_.Next() - 1 && g_.s.Over != 0) {
      // The result stands: both sides have every input up to here.
      phase_ = Phase::Ready;
      stalled_tick_ = 0;
      MatchEnd(g_);
      events_.BoutOver(true);
    } else if (tick_limit_ != 0 && static_cast<std::uint64_t>(t) >= tick_limit_) {
      phase_ = Phase::Ready;
      stalled_tick_ = 0;
      events_.BoutOver(false);
    }
  }
}

void Session::ReportDesync(std::int64_t tick) {
  const DesyncCheck::Sum* mine = sums_.MineAt(tick);
  desync_tick_ = tick;
  desync_deadline_ms_ = clock_->NowMs() + kDesyncWaitMs;
  Message m;
  m.kind = Kind::Desync;
  m.desync.tick = static_cast<std::uint32_t>(tick);
  m.desync.sum = mine ? mine->sum : 0;
  m.desync.vars = VarsOf(mine ? mine->s : g_.s);
  SendMessage(m, true);  // the bout stops here: Step runs no more ticks
}

void Session::SendInputs() {
  const std::uint64_t now = clock_->NowMs();
  Message m;
  m.kind = Kind::Inputs;
  Inputs& in = m.inputs;
  in.now_tick = phase_ == Phase::InBout ? static_cast<std::uint32_t>(rollback_.Next()) : 0;
  in.ack = static_cast<std::uint32_t>(rollback_.Inputs().KnownUpTo(them_));
  in.stamp = TimeSync::Stamp(now);
  in.echo = time_.EchoStamp();
  in.held = time_.HeldMs(now);
  in.first = static_cast<std::uint32_t>(outgoing_.FirstToSend(local_assigned_));
  for (std::int64_t t = in.first; t <= local_assigned_ && in.count < kMaxTicksPerPacket; ++t) {
    in.ticks[in.count++] = rollback_.Inputs().Get(me_, t);
  }
  if (in.count == 0) in.first = 0;
  if (const DesyncCheck::Sum* sum = reported_ > 0 ? sums_.MineAt(reported_) : nullptr) {
    in.sum_tick = static_cast<std::uint32_t>(reported_);
    in.sum = sum->sum;
  }
  SendMessage(m, false);
  last_sent_ms_ = now;
}

}  // namespace knl::net
