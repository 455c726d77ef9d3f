#include "tools/sim/simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/fight.h"
#include "engine/game.h"
#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "engine/random.h"
#include "engine/select.h"
#include "engine/startup.h"
#include "gfx/png.h"
#include "net/checksum.h"
#include "net/rollback.h"
#include "net/tick_input.h"
#include "replay/player.h"
#include "replay/recorder.h"
#include "replay/replay_file.h"
#include "run/escape.h"
#include "run/key_script.h"
#include "tools/sim/headless_shell.h"
#include "tools/sim/invariants.h"
#include "tools/sim/mash.h"
#include "tools/sim/sound_track.h"
#include "trace/recording_random.h"
#include "trace/trace.h"

namespace knl::sim {
namespace {

class Simulation {
 public:
  Simulation(const Options& options, std::ostream& out, Summary* summary)
      : o_(options),
        out_(out),
        summary_(*summary),
        source_(options.seed),
        rnd_(source_),
        game_(rnd_, shell_),
        rollback_(game_, source_,
                  [this](std::int64_t tick, const net::TickInput&, const net::TickInput&, bool replay) {
                    SyncTestTick(tick, replay);
                  }) {
    shell_.OnPresent([this] { OnPresent(); });
    if (o_.mash) masher_.emplace(o_.mash_seed);
    if (!o_.wav_file.empty() || o_.sound_trace) track_ = std::make_unique<SoundTrack>();
  }

  int Run(std::string* error) {
    if (!o_.keys_file.empty() && (!LoadKeyScript(o_.keys_file, &script_, error) ||
                                  !CheckKeysPerTick(script_, false, o_.keys_file, error))) {
      return kExitBadInput;
    }
    if (!o_.replay_file.empty()) {
      replay::Replay r;
      if (!replay::LoadReplay(o_.replay_file, &r, error)) return kExitBadInput;
      source_.SetState(r.seed);
      player_.emplace(std::move(r));
    }
    if (!PrepareFrames(error)) return kExitBadInput;
    if (!Startup(game_, o_.sheet, error)) {
      *error = run::Escaped(*error);  // it names the sheet as given
      return kExitBadInput;
    }
    // A replay that would play otherwise than recorded is refused before it shows anything.
    if (player_ &&
        !(player_->CheckStage(game_, error) && replay::Verify(player_->Recorded(), o_.sheet, error))) {
      *error = replay::Shown(o_.replay_file) + ": " + *error;
      return kExitFailed;
    }

    const auto start = std::chrono::steady_clock::now();
    int status = kExitOk;
    if (player_) {
      status = PlayReplay(error);
    } else {
      for (std::int64_t match = 1; match <= o_.matches && tick_ < o_.ticks && status == kExitOk; ++match) {
        status = PlayMatch(match, error);
      }
    }
    if (status == kExitOk && !o_.save_replay_file.empty()) status = SaveReplay(error);
    summary_.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    summary_.ticks = tick_;
    if (status == kExitOk && !o_.wav_file.empty() && !track_->Write(o_.wav_file, error)) status = kExitFailed;
    if (status == kExitOk && o_.output != Output::Trace) out_ << SummaryLine(summary_) << '\n';
    out_.flush();
    return status;
  }

 private:
  bool PrepareFrames(std::string* error) {
    if (o_.frames_dir.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(o_.frames_dir, ec);
    if (ec || !std::filesystem::is_directory(o_.frames_dir, ec)) {
      *error = run::Escaped(o_.frames_dir) + ": frames folder cannot be made (" +
               (ec ? ec.message() : "not a folder") + ")";
      return false;
    }
    return true;
  }

  // Selection screen, settings, begin, then fight ticks until the match ends
  // or the run's ticks are used up.
  int PlayMatch(std::int64_t match, std::string* error) {
    for (int k = 0; k < o_.select_ticks && game_.controls.Timer2; ++k) Timer2Tick(game_);
    ClickCom(game_, o_.cpu);
    ClickPlayer1(game_, o_.p1);
    ClickPlayer2(game_, o_.p2);

    if (!o_.save_replay_file.empty()) {
      recorder_.Begin(game_, source_.State(), o_.seed, static_cast<std::uint32_t>(match), tick_ + 1,
                      static_cast<std::uint32_t>(o_.select_ticks));
    }
    rnd_.Clear();
    ClickBegin(game_);
    recorder_.Begun(game_);
    rollback_.StartBout(tick_ + 1);
    bout_first_tick_ = tick_ + 1;
    ++summary_.matches;
    if (!game_.controls.Timer1) {
      *error = "match " + std::to_string(match) + " did not start: begin left Timer1 off";
      return kExitFailed;
    }
    if (o_.output == Output::Trace) out_ << trace::BeginLine(match, o_.select_ticks, rnd_.Draws(), game_.s);
    if (!Check(game_.s, "at the start of match " + std::to_string(match), error)) return kExitFailed;

    while (game_.controls.Timer1 && tick_ < o_.ticks) {
      const int status = FightTick(error);
      if (status != kExitOk) return status;
      if (shell_.QuitCalled()) return kExitOk;
    }
    if (game_.controls.Timer1) {
      ++summary_.results[0];  // the run's ticks ran out in the middle of the bout
      return kExitOk;
    }
    RecordMatchEnd(o_, match, game_.s, shell_.LastMessage(), out_, &summary_);
    return kExitOk;
  }

  // The bout kept in the replay, from its recorded start to its last tick.
  int PlayReplay(std::string* error) {
    const replay::Replay& r = player_->Recorded();
    tick_ = static_cast<std::int64_t>(r.first_tick) - 1;
    rnd_.Clear();
    player_->Begin(game_, source_);
    bout_first_tick_ = tick_ + 1;
    ++summary_.matches;
    if (o_.output == Output::Trace)
      out_ << trace::BeginLine(r.bout, static_cast<int>(r.select_ticks), rnd_.Draws(), game_.s);
    if (!Check(game_.s, "at the start of the replay", error)) return kExitFailed;
    const std::int64_t last = tick_ + r.ticks;
    while (game_.controls.Timer1 && tick_ < last) {
      const int status = FightTick(error);
      if (status != kExitOk) return status;
    }
    if (game_.controls.Timer1) {
      ++summary_.results[0];
      return kExitOk;
    }
    RecordMatchEnd(o_, r.bout, game_.s, shell_.LastMessage(), out_, &summary_);
    return kExitOk;
  }

  int SaveReplay(std::string* error) {
    if (!recorder_.HasLast()) {
      *error = "no bout to keep as a replay" + (recorder_failure_.empty() ? "" : ": " + recorder_failure_);
      return kExitFailed;
    }
    if (!replay::SaveReplay(o_.save_replay_file, recorder_.Last(), error)) return kExitFailed;
    return kExitOk;
  }

  int FightTick(std::string* error) {
    ++tick_;
    DeliverKeys();
    rnd_.Clear();
    presented_ = false;
    frame_due_ = !o_.frames_dir.empty() && (tick_ - 1) % o_.frames_every == 0;
    in_tick_ = true;
    const GameState before = game_.s;
    if (o_.sync_test == 0) {
      // The fight tick and its match end, with the bout's final state kept between them.
      knl::FightTick(game_);
      if (recorder_.Recording() && (game_.s.Over != 0 || tick_ >= o_.ticks)) {
        recorder_.End(game_, source_.State(), tick_, &recorder_failure_);
      }
      if (game_.s.Over != 0) MatchEnd(game_);
    } else if (!RunSyncTest(error)) {
      return kExitFailed;
    }
    in_tick_ = false;
    if (!presented_) TakeSnapshot();
    if (track_) HearTick(before);

    if (o_.output == Output::Trace) {
      const std::string line = trace::TickLine(tick_, keys_, rnd_.Draws(), snapshot_);
      out_ << (o_.sound_trace ? WithSounds(line, sounds_) : line);
    }
    const std::string where = "after tick " + std::to_string(tick_);
    if (!Check(snapshot_, where, error) || !Check(game_.s, where, error)) return kExitFailed;
    if (frame_due_ && !WriteFrame(error)) return kExitFailed;
    return kExitOk;
  }

  // The tick runs, then it and the ticks before it are rolled back and run
  // again; each run must end on the checksum of the first. The match end
  // waits for that, as in a networked bout.
  bool RunSyncTest(std::string* error) {
    // The tick's events, all of them, in order, at every run of the tick.
    sync_keys_[static_cast<std::size_t>(tick_ % kSums)] = keys_;
    rollback_.Inputs().Add(0, tick_, net::TickInput{});
    rollback_.Inputs().Add(1, tick_, net::TickInput{});
    rollback_.RunNext();
    const std::int64_t back = std::min<std::int64_t>(o_.sync_test, tick_ - bout_first_tick_ + 1);
    sync_failure_.clear();
    rollback_.Replay(static_cast<int>(back));
    if (!sync_failure_.empty()) {
      *error = sync_failure_;
      return false;
    }
    in_tick_ = false;
    if (game_.s.Over != 0) MatchEnd(game_);
    return true;
  }

  // The plain run hears each tick once, as it is presented (before a match end).
  // The sync test's ticks were heard as they ran, first and again.
  void HearTick(const GameState& before) {
    if (o_.sync_test == 0) {
      sounds_ = sound::TickEvents(before, snapshot_);
      track_->Ran(tick_, sounds_, false);
      track_->Confirmed(tick_);
    } else {
      track_->Confirmed(tick_ - o_.sync_test);
    }
    track_->Advance();
  }

  void SyncTestTick(std::int64_t tick, bool replay) {
    for (const KeyEvent& e : sync_keys_[static_cast<std::size_t>(tick % kSums)]) {
      if (e.down) {
        KeyDown(game_.s, e.code);
      } else {
        KeyUp(game_.s, e.code);
      }
    }
    // The trace keeps the numbers of the tick's last run, the same as its first when all is well.
    rnd_.Clear();
    const GameState before = game_.s;
    knl::FightTick(game_);
    if (track_) {
      sounds_ = sound::TickEvents(before, game_.s);
      track_->Ran(tick, sounds_, replay);
    }
    const std::uint64_t sum = net::Checksum(game_.s, source_.State(), game_.v.Main);
    std::uint64_t& first = sums_[static_cast<std::size_t>(tick % kSums)];
    if (!replay) {
      first = sum;
    } else if (sum != first && sync_failure_.empty()) {
      sync_failure_ = "desync in the sync test: tick " + std::to_string(tick) +
                      " run again after a rollback of " + std::to_string(o_.sync_test) +
                      " ticks ends on another checksum";
    }
  }

  // The events due before this tick, from the script or the masher, in order.
  void DeliverKeys() {
    keys_.clear();
    if (player_) {
      std::vector<replay::Event> due;
      player_->DeliverKeys(game_, static_cast<std::uint32_t>(tick_ - bout_first_tick_ + 1), &due);
      for (const replay::Event& e : due) keys_.push_back(KeyEvent{tick_, e.down, e.code});
      return;
    }
    if (masher_) masher_->EventsFor(tick_, &keys_);
    while (next_key_ < script_.size() && script_[next_key_].tick <= tick_) {
      if (script_[next_key_].tick == tick_) keys_.push_back(script_[next_key_]);
      ++next_key_;
    }
    if (o_.sync_test != 0) return;  // the sync test's tick runner delivers them, at every run
    for (const KeyEvent& e : keys_) {
      recorder_.Key(tick_, e.code, e.down);
      if (e.down) {
        KeyDown(game_.s, e.code);
      } else {
        KeyUp(game_.s, e.code);
      }
    }
  }

  // The last Present of a fight tick shows the frame the trace and the
  // frames folder keep; the match end comes after it.
  void OnPresent() {
    if (!in_tick_) return;
    presented_ = true;
    TakeSnapshot();
  }

  void TakeSnapshot() {
    snapshot_ = game_.s;
    if (!frame_due_) return;
    const Surface& main = game_.v.Main;
    if (frame_.Width() != main.Width() || frame_.Height() != main.Height()) {
      frame_.Resize(main.Width(), main.Height());
    }
    if (!main.Pixels().empty()) {
      std::memcpy(frame_.Row(0), main.Pixels().data(), main.Pixels().size() * sizeof(Rgb));
    }
  }

  bool WriteFrame(std::string* error) {
    char name[32];
    std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(tick_));
    return SavePngFile(frame_, (std::filesystem::path(o_.frames_dir) / name).string(), error);
  }

  bool Check(const GameState& s, const std::string& where, std::string* error) {
    if (!o_.check_invariants) return true;
    std::string broken = CheckMatchState(s);
    if (broken.empty() && shell_.TimersOverlapped()) broken = "Timer1 and Timer2 were enabled at once";
    if (broken.empty()) return true;
    *error = "invariant broken " + where + ": " + broken;
    return false;
  }

  const Options& o_;
  std::ostream& out_;
  Summary& summary_;
  SplitMixRandom source_;
  trace::RecordingRandom rnd_;
  HeadlessShell shell_;
  Game game_;
  std::optional<KeyMasher> masher_;
  std::vector<KeyEvent> script_;
  std::size_t next_key_ = 0;
  std::vector<KeyEvent> keys_;
  std::int64_t tick_ = 0;
  bool in_tick_ = false;
  bool presented_ = false;
  bool frame_due_ = false;
  GameState snapshot_{};
  Surface frame_;
  static constexpr int kSums = 16;
  net::Rollback rollback_;
  std::uint64_t sums_[kSums] = {};
  std::vector<KeyEvent> sync_keys_[kSums];
  std::string sync_failure_;
  std::int64_t bout_first_tick_ = 1;
  std::optional<replay::Player> player_;
  replay::Recorder recorder_;
  std::string recorder_failure_;
  std::unique_ptr<SoundTrack> track_;
  sound::TickSounds sounds_;
};

}  // namespace

int RunSimulation(const Options& options, std::ostream& out, Summary* summary, std::string* error) {
  *summary = Summary{};
  // The game and its surfaces are large; they live on the heap.
  auto simulation = std::make_unique<Simulation>(options, out, summary);
  return simulation->Run(error);
}

void RecordMatchEnd(const Options& options, std::int64_t match, const GameState& s,
                    const std::string& message, std::ostream& out, Summary* summary) {
  const int over = s.Over;
  ++summary->results[over >= 1 && over <= 3 ? over : 0];
  if (options.output == Output::Trace) {
    out << trace::EndLine(match, over, message, s);
  } else if (options.output == Output::Normal) {
    out << message << '\n';
  }
}

bool CheckKeysPerTick(const std::vector<KeyEvent>& events, bool networked, const std::string& file,
                      std::string* error) {
  std::size_t i = 0;
  while (i < events.size()) {
    const std::int64_t tick = events[i].tick;
    int count[2] = {0, 0};
    for (; i < events.size() && events[i].tick == tick; ++i) {
      const int code = events[i].code;
      if (networked) {
        count[0] += net::KeyForPlayer(code, 0) != 0 ? 1 : 0;
      } else {
        for (int p = 0; p < 2; ++p) count[p] += net::IsPlayerKey(code, p) ? 1 : 0;
      }
    }
    const int most = std::max(count[0], count[1]);
    if (most > net::kMaxKeysPerTick) {
      *error = run::Escaped(file) + ": tick " + std::to_string(tick) + " has " + std::to_string(most) +
               " key events of one player; a tick carries at most " + std::to_string(net::kMaxKeysPerTick);
      return false;
    }
  }
  return true;
}

std::string SummaryLine(const Summary& summary) {
  const double us_per_tick = summary.ticks > 0 ? summary.wall_seconds * 1e6 / summary.ticks : 0.0;
  char line[256];
  std::snprintf(line, sizeof line,
                "matches=%lld p1_wins=%lld p2_wins=%lld draws=%lld unfinished=%lld ticks=%lld wall_s=%.4f "
                "us_per_tick=%.2f",
                static_cast<long long>(summary.matches), static_cast<long long>(summary.results[2]),
                static_cast<long long>(summary.results[1]), static_cast<long long>(summary.results[3]),
                static_cast<long long>(summary.results[0]), static_cast<long long>(summary.ticks),
                summary.wall_seconds, us_per_tick);
  return line;
}

}  // namespace knl::sim
