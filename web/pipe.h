// The page's one way to the relay, as the page's online play sees it: binary
// messages, each a datagram, to the relay or through it to the room-mate. The
// page's WebSocket (web/ws_pipe.h); the tests' in memory.
#pragma once

#include <string>

#include "net/datagram_link.h"
#include "net/datagram_transport.h"

namespace knl::web {

class Pipe : public net::DatagramLink::Output, public net::DatagramSource {
 public:
  enum class State { Connecting, Open, Closed };

  virtual State state() const = 0;
  // Why it closed, as the page says it: never opened, or closed later.
  virtual const std::string& Failure() const = 0;
  bool Closed() const override { return state() == State::Closed; }
};

}  // namespace knl::web
