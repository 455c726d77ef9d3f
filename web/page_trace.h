// The page's confirmed trace, window.knlTrace(): the same JSON Lines as the
// simulator's --trace, from the same writer. Offline every fight tick is
// final as it runs; online a tick's line waits until both sides agree on it.
// The text keeps whole bouts, at most kMaxBytes of them: the oldest go first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/state.h"
#include "run/key_script.h"
#include "trace/unconfirmed.h"

namespace knl::web {

class PageTrace {
 public:
  static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;

  void Begin(std::int64_t match, int select_ticks, const std::vector<float>& rand, const GameState& s);
  // A tick final as it runs (offline).
  void Tick(std::int64_t tick, const std::vector<run::KeyEvent>& keys, const std::vector<float>& rand,
            const GameState& s);
  // A tick that may run again after a correction: its latest line waits for Confirmed.
  void Ran(std::int64_t tick, const std::vector<run::KeyEvent>& keys, const std::vector<float>& rand,
           const GameState& s);
  void Confirmed(std::int64_t tick);
  void End(std::int64_t match, int over, const std::string& message, const GameState& s);
  // Lines of ticks that were never confirmed are dropped (the session ended).
  void DropUnconfirmed() { waiting_.Clear(); }

  const std::string& Text() const { return text_; }

 private:
  void Append(const std::string& line);

  std::string text_;
  std::vector<std::size_t> bout_starts_;  // where each kept bout's begin line is
  trace::Unconfirmed waiting_;
};

}  // namespace knl::web
