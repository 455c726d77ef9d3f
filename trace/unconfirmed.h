// The trace lines of online ticks not yet agreed on: a tick run again after a
// correction replaces its line, and once confirmed each tick's line comes out
// once, in tick order. The simulator's networked --trace and the page's
// knlTrace() hold their lines here.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace knl::trace {

class Unconfirmed {
 public:
  void Ran(std::int64_t tick, std::string line) { lines_[tick] = std::move(line); }
  // The lines of every tick up to `tick`, in order; they are held no longer.
  std::string Confirmed(std::int64_t tick);
  // The ticks that were never confirmed (the session ended).
  void Clear() { lines_.clear(); }

 private:
  std::map<std::int64_t, std::string> lines_;
};

}  // namespace knl::trace
