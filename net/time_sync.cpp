#include "net/time_sync.h"

#include <algorithm>

namespace knl::net {

std::uint32_t TimeSync::Stamp(std::uint64_t now_ms) {
  const auto stamp = static_cast<std::uint32_t>(now_ms);
  return stamp == 0 ? 1 : stamp;
}

void TimeSync::Heard(std::uint64_t now_ms, std::uint32_t stamp, std::uint32_t echo, std::uint32_t held_ms,
                     std::int64_t remote_next) {
  // An older message overtaken by a newer one says nothing new about either clock.
  if (have_stamp_ && static_cast<std::int32_t>(stamp - echo_stamp_) <= 0) return;
  have_stamp_ = true;
  if (echo != 0) {
    // The round trip is the echo's age less the time the other side held it.
    const std::uint32_t age = static_cast<std::uint32_t>(now_ms) - echo;
    const double sample = age >= held_ms ? age - held_ms : 0.0;
    if (sample < 60000) rtt_ms_ = rtt_ms_ == 0 ? sample : (7 * rtt_ms_ + sample) / 8;
  }
  echo_stamp_ = stamp;
  echo_received_ms_ = now_ms;
  remote_tick_ = remote_next;
  remote_tick_ms_ = now_ms;
}

std::uint16_t TimeSync::HeldMs(std::uint64_t now_ms) const {
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(now_ms - echo_received_ms_, 65535));
}

std::int64_t TimeSync::AheadBy(std::uint64_t now_ms, std::int64_t local_next, int tick_ms) const {
  if (remote_tick_ == 0) return 0;
  if (remote_tick_ < local_next - 64) return 0;  // the other side is not in this bout yet
  const double in_flight = rtt_ms_ / 2 + static_cast<double>(now_ms - remote_tick_ms_);
  const double remote_now = static_cast<double>(remote_tick_) + in_flight / tick_ms;
  return static_cast<std::int64_t>(static_cast<double>(local_next) - remote_now);
}

}  // namespace knl::net
