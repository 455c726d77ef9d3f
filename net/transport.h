// The datagram link a session is handed: the ENet link in the programs, an
// in-memory pair in the tests. Messages go reliably (in order, never lost)
// or unreliably (may be lost, repeated or reordered); a hand-shake opens the
// link and a goodbye with a reason closes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace knl::net {

// Why a side closed the connection, carried by the goodbye.
enum class CloseReason : std::uint32_t {
  None = 0,
  Bye = 1,      // the run or the session ended normally
  Full = 2,     // the host has its guest already
  Version = 3,  // the other side speaks another protocol version
  Desync = 4,
  Silent = 5,    // nothing heard for too long
  Protocol = 6,  // a message out of turn
};

// The one-line text of a reason, as the side that was closed sees it.
std::string CloseText(CloseReason reason);

struct LinkEvent {
  enum class Kind { None, Connected, Message, Closed };
  Kind kind = Kind::None;
  std::vector<std::uint8_t> bytes;
  CloseReason reason = CloseReason::None;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Waits for one guest on `port` (0: any free port) at `bind_address`
  // ("" for every address of this machine).
  virtual bool Listen(const std::string& bind_address, std::uint16_t port, std::string* error) = 0;
  virtual std::uint16_t Port() const = 0;
  // Starts the hand-shake with a host; a Connected or Closed event follows.
  virtual bool Connect(const std::string& host, std::uint16_t port, std::string* error) = 0;
  // Waits up to `timeout_ms` for one event; a link on a simulated clock
  // never waits and returns what has arrived by now.
  virtual bool Poll(int timeout_ms, LinkEvent* event) = 0;
  virtual void Send(const std::vector<std::uint8_t>& bytes, bool reliable) = 0;
  // Says goodbye with a reason and drops the peer; waits up to `linger_ms`
  // for held messages and the goodbye to leave.
  virtual void Close(CloseReason reason, int linger_ms = 200) = 0;
  virtual bool Connected() const = 0;
  // The socket a datagram arrives on, for an event loop that waits on it;
  // -1 where there is none to wait on (the in-memory pair).
  virtual int Descriptor() const { return -1; }
};

}  // namespace knl::net
