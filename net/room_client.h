// A room through the relay for a side that reaches the other only through
// it (a page on its WebSocket): the creator asks for a room and keeps it while
// it waits, the guest joins with the code, and once the relay has told each of
// the other they talk through it with a DatagramLink; no punching. Free of
// sockets and clocks like the link, so the page, the desktop and the tests
// share it: datagrams come in with the time, go out through the Output.
#pragma once

#include <cstdint>
#include <string>

#include "net/datagram_link.h"
#include "net/relay_protocol.h"

namespace knl::net {

class RoomClient {
 public:
  enum class State { Asking, Waiting, Done, Failed };

  static constexpr std::uint64_t kAskMs = 5000;  // the relay must answer within this
  static constexpr std::uint64_t kResendMs = 250;
  static constexpr std::uint64_t kStayMs = 1000;

  // `relay_name` is the relay as the player named it, for the messages.
  RoomClient(DatagramLink::Output& out, bool create, std::uint64_t code, std::uint64_t nonce,
             std::string relay_name);

  void Start(std::uint64_t now_ms);
  // A datagram of the relay protocol; anything else is not the room's.
  void Receive(std::uint64_t now_ms, const std::uint8_t* data, std::size_t size);
  void Tick(std::uint64_t now_ms);
  // Tells the relay this side has gone (the room stays for nobody).
  void Leave();

  State state() const { return state_; }
  bool creator() const { return create_; }
  std::uint64_t Code() const { return code_; }
  const std::string& Failure() const { return failure_; }

 private:
  void SendRequest(RelayKind kind);
  void Fail(const std::string& why);

  DatagramLink::Output& out_;
  bool create_;
  std::uint64_t code_;
  std::uint64_t nonce_;
  std::string relay_name_;
  State state_ = State::Asking;
  std::string failure_;
  std::uint64_t heard_ms_ = 0;
  std::uint64_t next_send_ms_ = 0;
};

}  // namespace knl::net
