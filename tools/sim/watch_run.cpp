#include "tools/sim/watch_run.h"

#include <memory>
#include <optional>
#include <vector>

#include "engine/fight.h"
#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/startup.h"
#include "net/checksum.h"
#include "replay/player.h"
#include "run/escape.h"
#include "run/key_script.h"
#include "tools/sim/headless_side.h"
#include "trace/trace.h"
#include "watch/spectator.h"

namespace knl::sim {
namespace {

class WatchRun final : private HeadlessSide {
 public:
  WatchRun(const Options& options, std::ostream& out, std::ostream& status, Summary* summary)
      : HeadlessSide(options, out, status, summary, 0) {}

  int Run(std::string* error) {
    if (!spectator_.Connect(o_.watch_host, o_.watch_port, error)) return kExitBadInput;
    StartClock();
    for (;;) {
      const watch::Message m = spectator_.Next(20);
      int status = kExitOk;
      switch (m.kind) {
        case watch::Message::Kind::None:
          break;
        case watch::Message::Kind::Connected:
          StatusLine("watching " + spectator_.Where());
          break;
        case watch::Message::Kind::Start:
          status = Start(m.start, error);
          break;
        case watch::Message::Kind::Tick:
          status = Tick(m, error);
          break;
        case watch::Message::Kind::End:
          status = End(m, error);
          break;
        case watch::Message::Kind::Closed:
          if (!spectator_.Connected() && summary_.matches == 0 && m.why.rfind("no answer", 0) == 0) {
            *error = m.why;
            return kExitBadInput;
          }
          if (player_ && m.why.rfind("the host sent", 0) != 0) {
            *error = "the host went away during bout " + std::to_string(player_->Recorded().bout);
            return kExitFailed;
          }
          if (m.why.rfind("the host sent", 0) == 0) {
            *error = m.why;
            return kExitFailed;
          }
          StopClock();
          PrintSummary();
          return kExitOk;
      }
      if (status != kExitOk) return status;
    }
  }

 private:
  int Start(const replay::Replay& start, std::string* error) {
    if (!started_ || stage_seed_ != start.seed) {
      source_.SetState(start.seed);
      if (!Startup(game_, o_.sheet, error)) {
        *error = run::Escaped(*error);
        return kExitBadInput;
      }
      started_ = true;
      stage_seed_ = start.seed;
    }
    player_.emplace(start);
    if (!player_->CheckStage(game_, error)) return kExitFailed;
    rnd_.Clear();
    player_->Begin(game_, source_);
    tick_ = 0;
    ++summary_.matches;
    if (o_.output == Output::Trace) {
      out_ << trace::BeginLine(start.bout, static_cast<int>(start.select_ticks), rnd_.Draws(), game_.s);
    }
    return kExitOk;
  }

  int Tick(const watch::Message& m, std::string* error) {
    if (!player_) return kExitOk;  // came in during a bout: waits for the next start
    if (m.tick != tick_ + 1) {
      *error = "the host sent tick " + std::to_string(m.tick) + " after tick " + std::to_string(tick_);
      return kExitFailed;
    }
    tick_ = m.tick;
    const std::int64_t run_tick = static_cast<std::int64_t>(player_->Recorded().first_tick) + tick_ - 1;
    std::vector<KeyEvent> keys;
    for (const replay::Event& e : m.keys) {
      if (e.down) {
        KeyDown(game_.s, e.code);
      } else {
        KeyUp(game_.s, e.code);
      }
      keys.push_back(KeyEvent{run_tick, e.down, e.code});
    }
    rnd_.Clear();
    FightTick(game_);
    summary_.ticks = run_tick;
    if (o_.output == Output::Trace) out_ << trace::TickLine(run_tick, keys, rnd_.Draws(), game_.s);
    return kExitOk;
  }

  int End(const watch::Message& m, std::string* error) {
    if (!player_) return kExitOk;
    const std::uint32_t bout = player_->Recorded().bout;
    player_.reset();
    if (m.tick != tick_ || net::Checksum(game_.s, source_.State(), game_.v.Main) != m.final_sum) {
      *error = "bout " + std::to_string(bout) + " went otherwise here than at the players'";
      return kExitFailed;
    }
    if (game_.s.Over == 0) {
      ++summary_.results[0];
      return kExitOk;
    }
    MatchEnd(game_);
    RecordMatchEnd(o_, bout, game_.s, shell_.LastMessage(), out_, &summary_);
    return kExitOk;
  }

  watch::Spectator spectator_;
  std::optional<replay::Player> player_;
  std::uint32_t tick_ = 0;
  bool started_ = false;
  std::uint64_t stage_seed_ = 0;
};

}  // namespace

int RunWatch(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
             std::string* error) {
  *summary = Summary{};
  auto run = std::make_unique<WatchRun>(options, out, status, summary);
  return run->Run(error);
}

}  // namespace knl::sim
