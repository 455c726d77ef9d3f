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
constexpr int kFinishMs = 5000;

// The stage drawn from the seed and the sprite sheet: both sides must draw
// every frame from the same two.
std::uint64_t PicturesChecksum(const Game& g) {
  return SurfaceChecksum(g.v.Back) * 31 + SurfaceChecksum(g.v.Chra);
}

std::size_t SumSlotOf(std::int64_t tick) {
  return static_cast<std::size_t>(tick % 64);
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

Session::Session(Game& g, SplitMixRandom& generator, SessionEvents& events, const SessionSettings& settings)
    : g_(g),
      generator_(generator),
      events_(events),
      settings_(settings),
      link_(settings.link),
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

bool Session::Open(std::string* error) {
  const bool ok = settings_.handover             ? link_.Adopt(settings_.handover.get(), error)
                  : settings_.role == Role::Host ? link_.Listen(settings_.address, settings_.port, error)
                                                 : link_.Connect(settings_.address, settings_.port, error);
  if (!ok) {
    phase_ = Phase::Over;
    return false;
  }
  connect_deadline_ms_ = Link::NowMs() + kConnectMs;
  if (settings_.role == Role::Host) {
    events_.Status("hosting on UDP port " + std::to_string(link_.Port()) + ", waiting for a guest");
  } else {
    events_.Status("connecting to " + settings_.address + ":" + std::to_string(settings_.port));
  }
  return true;
}

void Session::Update(int wait_ms) {
  const std::uint64_t end = Link::NowMs() + static_cast<std::uint64_t>(std::max(0, wait_ms));
  const bool nested = busy_;
  busy_ = true;
  do {
    const std::uint64_t now = Link::NowMs();
    std::uint64_t until = end;
    if (phase_ == Phase::InBout && !nested) until = std::min(until, std::max(next_due_ms_, now));
    until = std::min(until, last_sent_ms_ + kKeepAliveMs);
    LinkEvent e;
    // Whatever has arrived is read before the next tick runs.
    for (bool got = link_.Poll(until > now ? static_cast<int>(until - now) : 0, &e);
         got && phase_ != Phase::Over; got = link_.Poll(0, &e)) {
      Handle(e);
    }
    if (phase_ == Phase::Over) break;
    // A modal message opened by a tick keeps the link alive, nothing more.
    if (nested) {
      if (Link::NowMs() >= last_sent_ms_ + kKeepAliveMs) SendInputs();
    } else {
      Step();
    }
  } while (phase_ != Phase::Over && Link::NowMs() < end);
  busy_ = nested;
}

bool Session::Waiting() const {
  return phase_ != Phase::Connecting && phase_ != Phase::Over && Link::NowMs() > last_heard_ms_ + kWaitingMs;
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
  if (settings_.role != Role::Host || phase_ != Phase::Ready || !g_.controls.begin) return false;
  if (tick_limit_ != 0 && static_cast<std::uint64_t>(rollback_.Next()) > tick_limit_) return false;
  Message m;
  m.kind = Kind::Start;
  m.start.bout = ++bout_;
  m.start.first_tick = static_cast<std::uint32_t>(rollback_.Next());
  m.start.select_ticks = settings_.select_ticks;
  m.start.random_state = generator_.State();
  m.start.vars = VarsOf(g_.s);
  SendMessage(m, true);
  StartBout(m.start);
  return true;
}

void Session::Finish() {
  if (settings_.role != Role::Host || phase_ == Phase::Over) return;
  finishing_ = true;
  finish_deadline_ = Link::NowMs() + kFinishMs;
}

void Session::Leave() {
  End(Ending::Left, "disconnected", CloseReason::Bye);
}

void Session::End(Ending ending, const std::string& why, CloseReason reason) {
  if (phase_ == Phase::Over) return;
  phase_ = Phase::Over;
  link_.Close(reason);
  // A bout cut off goes back to the offline selection screen, settings kept.
  if (g_.controls.Timer1) {
    g_.SetTimer1(false);
    BitBlt(g_.v.Main, 0, 0, kScreenWidth, kScreenHeight, g_.v.Back, 0, 0, SRCCOPY);
    g_.SetSettingMenus(true);
    ShowSelect(g_);
  }
  events_.Ended(ending, why);
}

void Session::SendMessage(const Message& m, bool reliable) {
  link_.Send(Encode(m), reliable);
}

void Session::Handle(const LinkEvent& e) {
  const std::uint64_t now = Link::NowMs();
  switch (e.kind) {
    case LinkEvent::Kind::Connected:
      last_heard_ms_ = now;
      phase_ = Phase::Settling;
      if (settings_.role == Role::Guest) {
        Message m;
        m.kind = Kind::Hello;
        m.hello.chara = static_cast<std::uint8_t>(g_.s.Chara[1]);
        m.hello.version = settings_.version;
        SendMessage(m, true);
        events_.Status("connected to " + settings_.address + ":" + std::to_string(settings_.port));
      } else {
        events_.Status("a guest connected");
      }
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
      if (desync_tick_ != 0) {
        desync_deadline_ms_ = 0;  // the other side has reported and gone: report now
        FinishDesync();
        break;
      }
      // Turned away before the hand-shake completed: refused, not lost.
      const bool connecting = phase_ == Phase::Connecting || phase_ == Phase::Settling ||
                              e.reason == CloseReason::Full || e.reason == CloseReason::Version;
      if (done_received_ && e.reason == CloseReason::Bye) {
        // The host left after its Done; every input of the last bout is here.
        if (phase_ == Phase::InBout) {
          rollback_.Correct();
          SettleConfirmed();
        }
        End(Ending::Finished, "the host ended the run", CloseReason::Bye);
      } else if (connecting) {
        End(Ending::Refused,
            e.reason == CloseReason::None
                ? "no answer from " + settings_.address + ":" + std::to_string(settings_.port)
                : CloseText(e.reason),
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
      if (!host) done_received_ = true;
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
  const std::uint64_t now = Link::NowMs();
  // A replayed or forged message may repeat ticks; it may not change one.
  for (int i = 0; i < in.count; ++i) {
    if (rollback_.Inputs().Add(them_, static_cast<std::int64_t>(in.first) + i, in.ticks[i]) ==
        InputLog::Added::Conflict) {
      return;
    }
  }
  if (in.ack <= static_cast<std::uint32_t>(local_assigned_))
    peer_ack_ = std::max<std::int64_t>(peer_ack_, in.ack);
  if (in.echo != 0) {
    const std::uint32_t age = static_cast<std::uint32_t>(now) - in.echo;
    const double sample = age >= in.held ? age - in.held : 0.0;
    if (sample < 60000) rtt_ms_ = rtt_ms_ == 0 ? sample : (7 * rtt_ms_ + sample) / 8;
  }
  echo_stamp_ = in.stamp;
  echo_received_ms_ = now;
  remote_tick_ = in.now_tick;
  remote_tick_ms_ = now;
  if (in.sum_tick != 0) {
    SumSlot& slot = theirs_[SumSlotOf(in.sum_tick)];
    slot.tick = in.sum_tick;
    slot.sum = in.sum;
    CheckSums(in.sum_tick);
  }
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
  }
  bout_ = start.bout;
  events_.BoutStarting();
  ClickBegin(g_);
  rollback_.StartBout(start.first_tick);
  for (std::int64_t t = local_assigned_ + 1; t < start.first_tick + settings_.input_delay; ++t) {
    rollback_.Inputs().Add(me_, t, TickInput{});
    local_assigned_ = t;
  }
  phase_ = Phase::InBout;
  next_due_ms_ = Link::NowMs() + static_cast<std::uint64_t>(settings_.tick_ms);
  events_.BoutStarted(start.bout, start.select_ticks);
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
  if (phase_ != Phase::Over && Link::NowMs() >= last_sent_ms_ + kKeepAliveMs) SendInputs();
}

void Session::CheckConnecting() {
  if (settings_.role == Role::Guest && Link::NowMs() > connect_deadline_ms_) {
    End(Ending::Refused,
        "no answer from " + settings_.address + ":" + std::to_string(settings_.port) + " within 5 s",
        CloseReason::None);
  }
}

// Silent for a second: waiting; for five: gone. False once gone.
bool Session::CheckSilence() {
  const std::uint64_t now = Link::NowMs();
  if (now > last_heard_ms_ + kLostMs) {
    End(Ending::Lost, "the other side was silent for 5 s: disconnected", CloseReason::Silent);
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
  if (!desync_theirs_ && Link::NowMs() <= desync_deadline_ms_) return;
  const SumSlot& mine = mine_[SumSlotOf(desync_tick_)];
  GameState theirs = mine.s;
  std::string unused;
  const bool have = desync_theirs_ && ApplyVars(*desync_theirs_, &theirs, &unused);
  events_.Desynced(desync_tick_, mine.s, have ? &theirs : nullptr);
  End(Ending::Lost, "desync at tick " + std::to_string(desync_tick_) + ": the two games differ",
      CloseReason::Desync);
}

void Session::StepBout() {
  const int again = rollback_.Correct();
  replayed_ += again;
  SettleConfirmed();
  if (phase_ != Phase::InBout) return;
  if (Link::NowMs() >= next_due_ms_) {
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
  if (finishing_ && (peer_ack_ >= local_assigned_ || Link::NowMs() > finish_deadline_)) {
    Message m;
    m.kind = Kind::Done;
    m.done.last_tick = static_cast<std::uint32_t>(reported_);
    SendMessage(m, true);
    End(Ending::Finished, "the run is over", CloseReason::Bye);
  } else if (done_received_) {
    End(Ending::Finished, "the host ended the run", CloseReason::Bye);
  }
}

// How many ticks this side runs ahead of the other, allowing for the time
// the other side's figure took to arrive.
std::int64_t Session::LocalAheadBy() const {
  if (remote_tick_ == 0) return 0;
  if (remote_tick_ < rollback_.Next() - 64) return 0;  // the other side is not in this bout yet
  const double in_flight = rtt_ms_ / 2 + static_cast<double>(Link::NowMs() - remote_tick_ms_);
  const double remote_now = static_cast<double>(remote_tick_) + in_flight / settings_.tick_ms;
  return static_cast<std::int64_t>(static_cast<double>(rollback_.Next()) - remote_now);
}

void Session::AssignLocal(std::int64_t tick) {
  events_.CollectKeys(tick);
  const std::int64_t target = tick + settings_.input_delay;
  while (local_assigned_ < target) {
    TickInput in;
    while (!pending_keys_.empty() && in.Add(pending_keys_.front().code, pending_keys_.front().down)) {
      pending_keys_.pop_front();
    }
    rollback_.Inputs().Add(me_, ++local_assigned_, in);
  }
}

void Session::RunDueTick() {
  const std::uint64_t period = static_cast<std::uint64_t>(settings_.tick_ms);
  const bool over_limit = tick_limit_ != 0 && static_cast<std::uint64_t>(rollback_.Next()) > tick_limit_;
  if (g_.s.Over != 0 || over_limit || !rollback_.CanRun(them_)) return;  // the tick waits
  AssignLocal(rollback_.Next());
  rollback_.RunNext();
  // The side that runs ahead slows by a tenth until the two agree.
  const std::uint64_t stretch = LocalAheadBy() > 1 ? period / 10 + 1 : 0;
  next_due_ms_ = std::max(next_due_ms_ + period + stretch, Link::NowMs());
  SettleConfirmed();
  SendInputs();
}

void Session::SettleConfirmed() {
  const std::int64_t confirmed = rollback_.Confirmed();
  while (reported_ < confirmed && phase_ == Phase::InBout) {
    const std::int64_t t = ++reported_;
    const Snapshot* after = rollback_.Before(t + 1);
    SumSlot& slot = mine_[SumSlotOf(t)];
    slot.tick = t;
    slot.s = after ? after->s : g_.s;
    slot.sum = after ? Checksum(after->s, after->random, after->main)
                     : Checksum(g_.s, generator_.State(), g_.v.Main);
    events_.Confirmed(t);
    CheckSums(t);
    if (desync_tick_ != 0) return;
    if (t == rollback_.Next() - 1 && g_.s.Over != 0) {
      // The result stands: both sides have every input up to here.
      phase_ = Phase::Ready;
      MatchEnd(g_);
      events_.BoutOver(true);
    } else if (tick_limit_ != 0 && static_cast<std::uint64_t>(t) >= tick_limit_) {
      phase_ = Phase::Ready;
      events_.BoutOver(false);
    }
  }
}

void Session::CheckSums(std::int64_t tick) {
  const SumSlot& mine = mine_[SumSlotOf(tick)];
  const SumSlot& theirs = theirs_[SumSlotOf(tick)];
  if (desync_tick_ != 0 || mine.tick != tick || theirs.tick != tick || mine.sum == theirs.sum) return;
  ReportDesync(tick);
}

void Session::ReportDesync(std::int64_t tick) {
  const SumSlot& mine = mine_[SumSlotOf(tick)];
  desync_tick_ = tick;
  desync_deadline_ms_ = Link::NowMs() + kDesyncWaitMs;
  Message m;
  m.kind = Kind::Desync;
  m.desync.tick = static_cast<std::uint32_t>(tick);
  m.desync.sum = mine.sum;
  m.desync.vars = VarsOf(mine.tick == tick ? mine.s : g_.s);
  SendMessage(m, true);  // the bout stops here: Step runs no more ticks
}

void Session::SendInputs() {
  const std::uint64_t now = Link::NowMs();
  Message m;
  m.kind = Kind::Inputs;
  Inputs& in = m.inputs;
  in.now_tick = phase_ == Phase::InBout ? static_cast<std::uint32_t>(rollback_.Next()) : 0;
  in.ack = static_cast<std::uint32_t>(rollback_.Inputs().KnownUpTo(them_));
  in.stamp = static_cast<std::uint32_t>(now);
  if (in.stamp == 0) in.stamp = 1;
  in.echo = echo_stamp_;
  in.held = static_cast<std::uint16_t>(std::min<std::uint64_t>(now - echo_received_ms_, 65535));
  const std::int64_t first =
      std::max<std::int64_t>(peer_ack_ + 1, local_assigned_ - InputLog::kWindow / 2 + 1);
  in.first = static_cast<std::uint32_t>(std::max<std::int64_t>(first, 1));
  for (std::int64_t t = in.first; t <= local_assigned_ && in.count < kMaxTicksPerPacket; ++t) {
    in.ticks[in.count++] = rollback_.Inputs().Get(me_, t);
  }
  if (in.count == 0) in.first = 0;
  if (reported_ > 0 && mine_[SumSlotOf(reported_)].tick == reported_) {
    in.sum_tick = static_cast<std::uint32_t>(reported_);
    in.sum = mine_[SumSlotOf(reported_)].sum;
  }
  SendMessage(m, false);
  last_sent_ms_ = now;
}

}  // namespace knl::net
