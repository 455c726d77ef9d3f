// The relay on a real UDP socket (ENet's portable socket calls) and the wall
// clock: reads datagrams, hands them to the rooms, expires rooms once a second.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ostream>

#include "relay/options.h"

namespace knl::relay {

// Runs until *stop is set; returns the exit status (2 when the port cannot be
// opened). A relay in a thread of a test reports its port in *bound.
int Serve(const ServerOptions& options, volatile std::sig_atomic_t* stop, std::ostream& log,
          std::atomic<std::uint16_t>* bound = nullptr);

}  // namespace knl::relay
