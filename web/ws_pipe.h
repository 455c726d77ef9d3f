// The page's one connection to the relay: a WebSocket whose binary messages
// are datagrams, to the relay or through it to the room-mate. Emscripten's
// WebSocket calls; what arrives waits in a bounded queue for the page's timer.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "web/pipe.h"

namespace knl::web {

class WsPipe final : public Pipe {
 public:
  static constexpr std::size_t kMaxWaiting = 256;  // datagrams not yet read; newer ones are dropped

  // `url` is "ws://HOST:PORT" or "wss://HOST/PATH".
  explicit WsPipe(const std::string& url);
  ~WsPipe() override;
  WsPipe(const WsPipe&) = delete;
  WsPipe& operator=(const WsPipe&) = delete;

  State state() const override { return state_; }
  // Why it closed, as the page says it: never opened, or closed later.
  const std::string& Failure() const override { return failure_; }
  // The oldest datagram that arrived; false when none waits. It never waits.
  bool Receive(int wait_ms, std::vector<std::uint8_t>* datagram) override;
  // Dropped unless the socket is open.
  void SendDatagram(const std::uint8_t* data, std::size_t size) override;

  // Emscripten's callbacks.
  void Opened();
  void Arrived(const std::uint8_t* data, std::size_t size, bool text);
  void Ended();

 private:
  std::string url_;
  int socket_ = 0;
  State state_ = State::Connecting;
  std::string failure_;
  std::deque<std::vector<std::uint8_t>> waiting_;
};

}  // namespace knl::web
