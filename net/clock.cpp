#include "net/clock.h"

#include <chrono>

namespace knl::net {

std::uint64_t WallClock::NowMs() const {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace knl::net
