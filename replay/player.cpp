#include "replay/player.h"

#include <memory>

#include "engine/fight.h"
#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "engine/startup.h"
#include "net/checksum.h"

namespace knl::replay {

bool Player::CheckStage(const Game& g, std::string* error) const {
  if (net::SurfaceChecksum(g.v.Chra) != r_.sheet_sum) {
    *error = "the replay was recorded with another sprite sheet";
    return false;
  }
  if (net::SurfaceChecksum(g.v.Back) != r_.stage_sum) {
    *error = "the replay's stage is not the one this game draws from its seed (recorded by version " +
             r_.game_version + ", this is " + kGameVersion + ")";
    return false;
  }
  return true;
}

void Player::Begin(Game& g, SplitMixRandom& generator) {
  std::string unused;  // the reader checked the variables
  net::ApplyVars(r_.start, &g.s, &unused);
  ClickCom(g, r_.cpu);
  ClickPlayer1(g, r_.p1);
  ClickPlayer2(g, r_.p2);
  generator.SetState(r_.random_state);
  next_ = 0;
  ClickBegin(g);
  net::ApplyPen(r_.pen, &g.v.Main);
}

void Player::DeliverKeys(Game& g, std::uint32_t tick, std::vector<Event>* delivered) {
  while (next_ < r_.events.size() && r_.events[next_].tick <= tick) {
    const Event& e = r_.events[next_++];
    if (e.tick != tick) continue;
    if (e.down) {
      KeyDown(g.s, e.code);
    } else {
      KeyUp(g.s, e.code);
    }
    if (delivered) delivered->push_back(e);
  }
}

Player::Step Player::AfterTick(const Game& g, std::uint32_t tick, std::uint64_t random_state,
                               std::string* error) const {
  if (tick < r_.ticks && g.s.Over == 0) return Step::Going;
  if (tick == r_.ticks && net::Checksum(g.s, random_state, g.v.Main) == r_.final_sum) return Step::Done;
  *error = Differs();
  return Step::Differs;
}

std::string Player::Differs() const {
  return "the replay no longer plays back as recorded: its bout ends otherwise in this version " +
         std::string(kGameVersion) + " (recorded by " + r_.game_version + ")";
}

namespace {

struct Headless {
  explicit Headless(std::uint64_t seed) : generator(seed), game(generator, shell) {}
  SplitMixRandom generator;
  Shell shell;
  Game game;
};

}  // namespace

bool Verify(const Replay& replay, const std::string& sheet_file, std::string* error) {
  // The game and its surfaces are large; they live on the heap.
  auto h = std::make_unique<Headless>(replay.seed);
  if (!Startup(h->game, sheet_file, error)) return false;
  Player player(replay);
  if (!player.CheckStage(h->game, error)) return false;
  player.Begin(h->game, h->generator);
  for (std::uint32_t tick = 1;; ++tick) {
    player.DeliverKeys(h->game, tick);
    FightTick(h->game);
    switch (player.AfterTick(h->game, tick, h->generator.State(), error)) {
      case Player::Step::Going:
        break;
      case Player::Step::Done:
        return true;
      case Player::Step::Differs:
        return false;
    }
  }
}

}  // namespace knl::replay
