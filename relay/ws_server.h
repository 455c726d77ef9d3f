// The relay's WebSocket port, for pages, which cannot send UDP: each binary
// message is one datagram, to the relay or to the page's room-mate, and each
// datagram for the page goes back as one binary message. A connection stands
// in the rooms under an address of its own (see IsPageAddress), so a room may
// hold any mix of UDP members and pages. It runs libwebsockets in a thread of
// its own; the rooms are shared with the UDP side under one mutex.
//
// Bounded: at most `max_connections` at once, messages of up to
// kMaxMessage bytes (larger ones and text messages are dropped), kMaxQueued
// bytes waiting for a slow page (newer datagrams are dropped, as a network
// would), and a rate of messages per connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "relay/relay.h"

struct lws;
struct lws_context;

namespace knl::relay {

struct WsSettings {
  std::string bind;  // "" for every address
  std::uint16_t port = 7772;
  std::size_t max_connections = 4096;
  // Behind a proxy on this machine, the page's own address is the last one
  // of the proxy's X-Forwarded-For header (for the rate limits): trusted
  // only from a loopback peer.
  bool behind_proxy = false;
  // A connection that sends nothing for this long is closed (a page in a
  // room speaks at least once a second), and one address holds at most this
  // many at once: idle sockets cannot take every place.
  int idle_seconds = 60;
  std::size_t max_per_address = 64;
};

class WsServer final : public Sender {
 public:
  static constexpr std::size_t kMaxMessage = 1500;
  static constexpr std::size_t kMaxQueued = 16 * 1024;
  static constexpr int kMessageBurst = 200;  // then kMessagesPerSecond
  static constexpr int kMessagesPerSecond = 400;

  // `udp` sends to UDP members from this server's thread; `relay` is used
  // only under `relay_mutex`.
  WsServer(const WsSettings& settings, Relay& relay, std::mutex& relay_mutex, Sender& udp,
           std::function<std::uint64_t()> now_ms, const std::function<std::uint64_t()>& random,
           std::function<void(const std::string&)> log);
  ~WsServer() override;
  WsServer(const WsServer&) = delete;
  WsServer& operator=(const WsServer&) = delete;

  // Opens the port; false with a one-line reason.
  bool Start(std::string* error);
  std::uint16_t Port() const { return port_; }
  // Serves in a thread of its own until Stop.
  void Run();
  void Stop();

  // A datagram for a page: from any thread, under the rooms' mutex.
  void Send(const PeerAddress& to, const std::uint8_t* data, std::size_t size) override;

  std::size_t Connections() const;

  // libwebsockets' events, from its callback.
  int OnEvent(lws* wsi, int reason, std::uint16_t* slot, const std::uint8_t* in, std::size_t len);

 private:
  struct Connection {
    lws* wsi = nullptr;
    PeerAddress address;
    std::deque<std::vector<std::uint8_t>> out;
    std::size_t out_bytes = 0;
    std::vector<std::uint8_t> in;  // a message arriving in fragments
    bool in_too_large = false;
    double tokens = kMessageBurst;
    std::uint64_t tokens_ms = 0;
  };

  bool Open(lws* wsi, std::uint16_t* slot);
  void Close(std::uint16_t slot);
  void Receive(std::uint16_t slot, const std::uint8_t* in, std::size_t len, bool first, bool last,
               bool binary);
  int Write(std::uint16_t slot);
  void RequestWrites();
  std::uint32_t PageIp(lws* wsi) const;

  WsSettings settings_;
  Relay& relay_;
  std::mutex& relay_mutex_;
  Sender& udp_;
  std::function<std::uint64_t()> now_ms_;
  std::function<void(const std::string&)> log_;
  std::uint64_t key_;

  lws_context* context_ = nullptr;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> wake_{false};
  std::thread::id service_thread_;

  mutable std::mutex mutex_;  // the connections' queues; taken after relay_mutex_
  std::unordered_map<std::uint16_t, std::unique_ptr<Connection>> connections_;  // by address port
  std::uint16_t next_slot_ = 1;
  std::unordered_map<std::uint32_t, std::size_t> per_address_;  // open connections by page address
  std::vector<std::uint16_t> wants_write_;                      // connections whose queue was empty
  std::vector<std::uint8_t> write_buffer_;
};

}  // namespace knl::relay
