#include "tools/sim/headless_side.h"

namespace knl::sim {

HeadlessSide::HeadlessSide(const Options& options, std::ostream& out, std::ostream& status, Summary* summary,
                           std::uint64_t seed)
    : o_(options),
      out_(out),
      status_(status),
      summary_(*summary),
      source_(seed),
      rnd_(source_),
      game_(rnd_, shell_) {}

void HeadlessSide::StatusLine(const std::string& line) {
  status_ << "karstenelumdra-sim: " << line << std::endl;
}

void HeadlessSide::StopClock() {
  summary_.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void HeadlessSide::PrintSummary() {
  if (o_.output != Output::Trace) out_ << SummaryLine(summary_) << '\n';
  out_.flush();
}

}  // namespace knl::sim
