#include "web/replay_watch.h"

#include <charconv>

#include "engine/fight.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "engine/startup.h"
#include "replay/replay_file.h"

namespace knl::web {

bool ConfigureReplayFile(const std::vector<std::pair<std::string, std::string>>& parameters,
                         std::string* address, ReplayWatch* watch, std::string* error) {
  bool found = false;
  for (const auto& [name, value] : parameters) {
    if (name == "replay") {
      found = true;
      *address = value;
    }
  }
  if (!found) return false;
  error->clear();
  if (address->empty()) *error = "replay wants the address of a .knlr file";
  for (const auto& [name, value] : parameters) {
    if (name == "replay") continue;
    if (name != "stop") continue;
    std::uint32_t tick = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), tick);
    if (ec != std::errc() || end != value.data() + value.size() || tick < 1 || tick > replay::kMaxTicks) {
      *error = "stop wants a tick 1.." + std::to_string(replay::kMaxTicks) + ", not \"" +
               replay::Shown(value) + "\"";
    }
    watch->StopAfter(tick);
  }
  return true;
}

std::string ReplayWatch::Play(const std::string& file) {
  if (Playing() || g_.controls.Timer1) return "a replay plays between bouts";
  replay::Replay r;
  std::string error;
  if (!replay::LoadReplay(file, &r, &error)) return error;
  if (!replay::Verify(r, sheet_file_, &error)) return replay::Shown(file) + ": " + error;
  own_vars_ = net::VarsOf(g_.s);
  own_random_ = random_.State();
  borrowed_ = true;
  random_.SetState(r.seed);
  if (!Startup(g_, sheet_file_, &error)) {
    Stop();
    return error;
  }
  player_.emplace(std::move(r));
  tick_ = 0;
  paused_ = false;
  player_->Begin(g_, random_);
  return "";
}

bool ReplayWatch::Timer1() {
  if (!Playing() || paused_) return false;
  Tick();
  return true;
}

void ReplayWatch::Tick() {
  ++tick_;
  player_->DeliverKeys(g_, tick_);
  FightTick(g_);
  std::string error;
  const replay::Player::Step step = player_->AfterTick(g_, tick_, random_.State(), &error);
  if (step == replay::Player::Step::Going) {
    if (tick_ == stop_after_) paused_ = true;
    return;
  }
  if (step == replay::Player::Step::Differs) g_.shell.ShowMessage(error, kCaption);
  if (g_.s.Over != 0) MatchEnd(g_);
  if (Playing()) Stop();
}

bool ReplayWatch::Press(Key key, bool down) {
  if (!Playing()) return false;
  switch (key) {
    case Key::Pause:
      if (down) paused_ = !paused_;
      break;
    case Key::Step:
      if (down) {
        paused_ = true;
        Tick();
      }
      break;
    case Key::Fast:
      fast_ = down;
      break;
    case Key::Back:
      if (down) Stop();
      break;
  }
  return true;
}

void ReplayWatch::Stop() {
  player_.reset();
  paused_ = false;
  fast_ = false;
  if (g_.controls.Timer1) g_.SetTimer1(false);
  g_.SetSettingMenus(true);
  if (!borrowed_) return;
  borrowed_ = false;
  // The game's own stage, settings, wins and generator come back.
  random_.SetState(own_seed_);
  std::string error;
  Startup(g_, sheet_file_, &error);
  net::ApplyVars(own_vars_, &g_.s, &error);
  ClickCom(g_, g_.s.Cpu[0] + 2 * g_.s.Cpu[1]);
  ClickPlayer1(g_, g_.s.Chara[0]);
  ClickPlayer2(g_, g_.s.Chara[1]);
  random_.SetState(own_random_);
}

}  // namespace knl::web
