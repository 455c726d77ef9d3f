// A relay on 127.0.0.1 in a thread of the test, UDP and WebSocket ports chosen
// by the system, for as long as the object lives or until Stop.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

#include "relay/server.h"

namespace knl::test {

class ThreadRelay {
 public:
  explicit ThreadRelay(relay::ServerOptions options = Defaults()) {
    thread_ = std::thread([this, options] { relay::Serve(options, &stop_, log_, &port_, &ws_port_); });
    // Bounded: a relay that cannot open its ports leaves them 0, which the tests check.
    for (int i = 0; i < 400 && (port_ == 0 || ws_port_ == 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~ThreadRelay() { Stop(); }
  ThreadRelay(const ThreadRelay&) = delete;
  ThreadRelay& operator=(const ThreadRelay&) = delete;

  static relay::ServerOptions Defaults() {
    relay::ServerOptions options;
    options.bind = "127.0.0.1";
    options.port = 0;
    options.ws_port = 0;
    options.quiet = true;
    return options;
  }

  void Stop() {
    stop_ = 1;
    if (thread_.joinable()) thread_.join();
  }
  std::uint16_t Port() const { return port_; }
  std::uint16_t WsPort() const { return ws_port_; }
  // "127.0.0.1:PORT", as a player names it.
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_.load()); }

 private:
  volatile std::sig_atomic_t stop_ = 0;
  std::atomic<std::uint16_t> port_{0};
  std::atomic<std::uint16_t> ws_port_{0};
  std::ostringstream log_;
  std::thread thread_;
};

}  // namespace knl::test
