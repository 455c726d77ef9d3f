#include "web/page_trace.h"

#include "trace/trace.h"

namespace knl::web {

void PageTrace::Begin(std::int64_t match, int select_ticks, const std::vector<float>& rand,
                      const GameState& s) {
  waiting_.Clear();
  bout_starts_.push_back(text_.size());
  Append(trace::BeginLine(match, select_ticks, rand, s));
}

void PageTrace::Tick(std::int64_t tick, const std::vector<run::KeyEvent>& keys,
                     const std::vector<float>& rand, const GameState& s) {
  Append(trace::TickLine(tick, keys, rand, s));
}

void PageTrace::Ran(std::int64_t tick, const std::vector<run::KeyEvent>& keys, const std::vector<float>& rand,
                    const GameState& s) {
  waiting_.Ran(tick, trace::TickLine(tick, keys, rand, s));
}

void PageTrace::Confirmed(std::int64_t tick) {
  const std::string lines = waiting_.Confirmed(tick);
  if (!lines.empty()) Append(lines);
}

void PageTrace::End(std::int64_t match, int over, const std::string& message, const GameState& s) {
  Append(trace::EndLine(match, over, message, s));
}

void PageTrace::Append(const std::string& line) {
  text_ += line;
  // The oldest whole bouts go, the running one stays whatever its length.
  std::size_t drop = 0;
  std::size_t kept = 0;
  while (kept + 1 < bout_starts_.size() && text_.size() - drop > kMaxBytes) {
    ++kept;
    drop = bout_starts_[kept];
  }
  if (drop == 0) return;
  text_.erase(0, drop);
  bout_starts_.erase(bout_starts_.begin(), bout_starts_.begin() + static_cast<std::ptrdiff_t>(kept));
  for (std::size_t& at : bout_starts_) at -= drop;
}

}  // namespace knl::web
