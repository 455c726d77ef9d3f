// The time sync of a networked bout: the round trip measured from echoed
// clock stamps, and how far this side runs ahead of the other, from the
// other's latest tick figure and the time it took to arrive. Messages come
// unordered: only one newer than the last heard moves the figures.
#pragma once

#include <cstdint>

namespace knl::net {

class TimeSync {
 public:
  // A message stamped `stamp` by the other side arrived at `now_ms`; it echoes
  // `echo`, a stamp of this side's, which it held for `held_ms` before sending.
  // `remote_next` is the next tick it was about to run (0 outside a bout).
  void Heard(std::uint64_t now_ms, std::uint32_t stamp, std::uint32_t echo, std::uint32_t held_ms,
             std::int64_t remote_next);
  // What the next message carries back: the last stamp heard and how long ago.
  std::uint32_t EchoStamp() const { return echo_stamp_; }
  std::uint16_t HeldMs(std::uint64_t now_ms) const;
  // This side's stamp for a message sent at `now_ms` (never 0: 0 means none).
  static std::uint32_t Stamp(std::uint64_t now_ms);

  // The round trip in ms, smoothed; 0 until measured.
  double RoundTripMs() const { return rtt_ms_; }
  // How many ticks this side, about to run `local_next`, is ahead of the other.
  std::int64_t AheadBy(std::uint64_t now_ms, std::int64_t local_next, int tick_ms) const;

 private:
  bool have_stamp_ = false;
  std::uint32_t echo_stamp_ = 0;
  std::uint64_t echo_received_ms_ = 0;
  double rtt_ms_ = 0;
  std::int64_t remote_tick_ = 0;
  std::uint64_t remote_tick_ms_ = 0;
};

}  // namespace knl::net
