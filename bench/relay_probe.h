// A page's and a desktop's ends of the relay, for its tests and benchmarks:
// a small WebSocket client on a TCP socket (the hand-shake, masked frames
// out, whole messages in; it also sends what no browser would) and a bare UDP
// socket, both on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/relay_protocol.h"

namespace knl::relay::probe {

using Bytes = std::vector<std::uint8_t>;
using net::RelayMessage;

inline constexpr int kWaitMs = 2000;

inline std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Waits for `fd` to be readable until `deadline`; false on time-out.
inline bool Readable(int fd, std::uint64_t deadline) {
  const std::uint64_t now = NowMs();
  if (now >= deadline) return false;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(deadline - now)) > 0;
}

// A page's end of the socket: the hand-shake, masked frames out, whole
// messages in.
class Page {
 public:
  explicit Page(std::uint16_t port, const std::string& headers = "") {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    const std::string hello =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
        headers + "\r\n";
    Write(reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size());
    const std::uint64_t deadline = NowMs() + kWaitMs;
    while (Fill(deadline)) {
      const std::string text(in_.begin(), in_.end());
      const auto end = text.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      open_ = text.rfind("HTTP/1.1 101", 0) == 0;
      in_.erase(in_.begin(), in_.begin() + static_cast<long>(end + 4));
      return;
    }
  }
  ~Page() {
    if (fd_ >= 0) close(fd_);
  }
  bool open() const { return open_; }
  // The relay ended the connection (a close frame or the socket's end).
  bool closed() const { return closed_; }

  // One frame; a message may be sent in several (first with its opcode, then 0).
  void Frame(std::uint8_t opcode, const Bytes& payload, bool fin = true) {
    Bytes f{static_cast<std::uint8_t>((fin ? 0x80 : 0) | opcode)};
    if (payload.size() < 126) {
      f.push_back(static_cast<std::uint8_t>(0x80 | payload.size()));
    } else {
      f.push_back(0x80 | 126);
      f.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
      f.push_back(static_cast<std::uint8_t>(payload.size()));
    }
    const std::uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    f.insert(f.end(), mask, mask + 4);
    for (std::size_t i = 0; i < payload.size(); ++i) f.push_back(payload[i] ^ mask[i % 4]);
    Write(f.data(), f.size());
  }
  void Binary(const Bytes& payload) { Frame(2, payload); }
  void Send(const RelayMessage& m) { Binary(net::EncodeRelay(m)); }
  void SayClose() { Frame(8, Bytes{0x03, 0xE8}); }

  // The next binary message, or nothing by the time-out or on a close.
  std::optional<Bytes> Next(int wait_ms = kWaitMs) {
    const std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(wait_ms);
    for (;;) {
      if (in_.size() >= 2) {
        std::size_t size = in_[1] & 0x7F;
        std::size_t head = 2;
        // Longer messages carry their length in 16 or 64 bits.
        if (size == 126) {
          head = 4;
          size = in_.size() >= head ? (std::size_t{in_[2]} << 8) | in_[3] : SIZE_MAX / 2;
        } else if (size == 127) {
          head = 10;
          size = 0;
          for (std::size_t i = 2; i < head && in_.size() >= head; ++i) size = (size << 8) | in_[i];
          if (in_.size() < head || size > (1u << 20)) size = SIZE_MAX / 2;
        }
        if (in_.size() >= head + size) {
          const std::uint8_t opcode = in_[0] & 0x0F;
          Bytes payload(in_.begin() + static_cast<long>(head), in_.begin() + static_cast<long>(head + size));
          in_.erase(in_.begin(), in_.begin() + static_cast<long>(head + size));
          if (opcode == 8) closed_ = true;
          if (opcode == 2) return payload;
          if (closed_) return std::nullopt;
          continue;
        }
      }
      if (closed_ || !Fill(deadline)) return std::nullopt;
    }
  }
  std::optional<RelayMessage> NextRelay() {
    const auto bytes = Next();
    RelayMessage m;
    if (!bytes || !net::DecodeRelay(bytes->data(), bytes->size(), &m)) return std::nullopt;
    return m;
  }
  // Whether the relay ends the connection (a close frame or the socket's end) in time.
  bool Closes(int wait_ms = kWaitMs) {
    const std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(wait_ms);
    while (!closed_) {
      if (!Next(static_cast<int>(deadline > NowMs() ? deadline - NowMs() : 0)) && !closed_ &&
          NowMs() >= deadline)
        return false;
    }
    return true;
  }

 private:
  void Write(const std::uint8_t* data, std::size_t size) {
    if (fd_ >= 0) (void)!send(fd_, data, size, MSG_NOSIGNAL);
  }
  bool Fill(std::uint64_t deadline) {
    if (fd_ < 0 || !Readable(fd_, deadline)) return false;
    std::uint8_t buffer[4096];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      closed_ = true;
      return false;
    }
    in_.insert(in_.end(), buffer, buffer + got);
    return true;
  }

  int fd_ = -1;
  bool open_ = false;
  bool closed_ = false;
  Bytes in_;
};

// A desktop player's UDP socket.
class Udp {
 public:
  Udp() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
  }
  ~Udp() { close(fd_); }
  std::uint16_t port() const { return port_; }
  void Send(std::uint16_t to, const Bytes& bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(to);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  std::optional<Bytes> Next(int wait_ms = kWaitMs) {
    if (!Readable(fd_, NowMs() + static_cast<std::uint64_t>(wait_ms))) return std::nullopt;
    std::uint8_t buffer[2048];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0) return std::nullopt;
    return Bytes(buffer, buffer + got);
  }
  std::optional<RelayMessage> NextRelay() {
    const auto bytes = Next();
    RelayMessage m;
    if (!bytes || !net::DecodeRelay(bytes->data(), bytes->size(), &m)) return std::nullopt;
    return m;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace knl::relay::probe
