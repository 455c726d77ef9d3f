#include "app/replay_spectate.h"

#include <cstdio>

#include "app/net_play.h"
#include "app/window.h"
#include "engine/fight.h"
#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "net/checksum.h"

namespace knl {
namespace {

constexpr int kPollMs = 4;

}  // namespace

SpectatorPlay::SpectatorPlay(FrmKNL& window, const NetPlay& net, const ReplaySide& replays, Game& game,
                             SplitMixRandom& random)
    : window_(window), net_(net), replays_(replays), game_(game), random_(random), own_(window) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
}

SpectatorPlay::~SpectatorPlay() = default;

bool SpectatorPlay::Watch(const std::string& host, std::uint16_t port) {
  if (Watching() || game_.controls.Timer1 || net_.Connected() || replays_.Playing()) {
    window_.ShowMessage("a bout or a connection is already under way", kCaption);
    return false;
  }
  auto spectator = std::make_unique<watch::Spectator>();
  std::string error;
  if (!spectator->Connect(host, port, &error)) {
    window_.ShowMessage(error, kCaption);
    return false;
  }
  window_.ReleaseHeldKeys();
  own_.Borrow();
  spectator_ = std::move(spectator);
  poll_.start();
  window_.ShowTitle();
  return true;
}

void SpectatorPlay::Poll() {
  // The host's messages are taken in at once, also while a result's box is
  // open, so the link stays answered; they are played one handler at a time.
  while (spectator_) {
    watch::Message m = spectator_->Next(0);
    if (m.kind == watch::Message::Kind::None) break;
    const bool closed = m.kind == watch::Message::Kind::Closed;
    pending_.push_back(std::move(m));
    if (closed) break;
  }
  if (busy_ || pending_.empty()) return;
  busy_ = true;
  window_.RunHandler([this] {
    while (!pending_.empty()) {
      const watch::Message m = std::move(pending_.front());
      pending_.pop_front();
      switch (m.kind) {
        case watch::Message::Kind::Start:
          Start(m.start);
          break;
        case watch::Message::Kind::Tick:
          Tick(m);
          break;
        case watch::Message::Kind::End:
          End(m);
          break;
        case watch::Message::Kind::Closed:
          pending_.clear();
          Stop();
          window_.ShowMessage(m.why, kCaption);
          break;
        case watch::Message::Kind::None:
        case watch::Message::Kind::Connected:
          break;
      }
    }
  });
  busy_ = false;
}

void SpectatorPlay::Start(const replay::Replay& start) {
  if (window_.Seed() != start.seed) {
    random_.SetState(start.seed);
    std::string error;
    if (!window_.Restart(&error)) {
      Stop();
      window_.ShowMessage(error, kCaption);
      return;
    }
  }
  player_.emplace(start);
  std::string error;
  if (!player_->CheckStage(game_, &error)) {
    Stop();
    window_.ShowMessage(error, kCaption);
    return;
  }
  tick_ = 0;
  player_->Begin(game_, random_);
}

void SpectatorPlay::Tick(const watch::Message& m) {
  if (!player_ || m.tick != tick_ + 1) return;  // came in during a bout: waits for the next start
  tick_ = m.tick;
  for (const replay::Event& e : m.keys) {
    if (e.down) {
      KeyDown(game_.s, e.code);
    } else {
      KeyUp(game_.s, e.code);
    }
  }
  FightTick(game_);
}

void SpectatorPlay::End(const watch::Message& m) {
  if (!player_) return;
  player_.reset();
  if (m.tick != tick_ || net::Checksum(game_.s, random_.State(), game_.v.Main) != m.final_sum) {
    Stop();
    window_.ShowMessage("the bout went otherwise here than at the players'", kCaption);
    return;
  }
  if (game_.s.Over != 0) {
    MatchEnd(game_);
  } else {
    game_.SetTimer1(false);
    game_.SetSettingMenus(true);
  }
}

void SpectatorPlay::Stop() {
  poll_.stop();
  pending_.clear();
  spectator_.reset();
  player_.reset();
  if (game_.controls.Timer1) game_.SetTimer1(false);
  game_.SetSettingMenus(true);
  Restore();
  window_.ShowTitle();
}

void SpectatorPlay::Restore() {
  own_.GiveBack();
}

}  // namespace knl
