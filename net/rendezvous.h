// Two players meeting through a relay's room: the creator asks for a room and
// waits for its guest; the guest joins with the code. The relay tells each the
// other's address as it sees it (and the address the other has in its own
// network); both then punch through their routers at once, from the very
// socket ENet will use, so the routers' mappings are those the bout needs.
// The first path that answers both ways carries the session; when none does
// within 2 s the relay's own address does, and the relay forwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/link.h"
#include "net/relay_protocol.h"
#include "net/room_code.h"

namespace knl::net {

struct RendezvousSettings {
  bool create = true;
  std::string relay_host;
  std::uint16_t relay_port = kDefaultRelayPort;
  std::uint64_t code = 0;  // the guest: the room to join
  bool punch = true;       // false: straight to the relay (for tests of its forwarding)
};

class Rendezvous {
 public:
  enum class State { Asking, Waiting, Punching, Done, Failed };

  explicit Rendezvous(const RendezvousSettings& settings);
  ~Rendezvous();
  Rendezvous(const Rendezvous&) = delete;
  Rendezvous& operator=(const Rendezvous&) = delete;

  // Resolves the relay and opens the socket; false with a one-line reason.
  bool Start(std::string* error);
  // Talks to the relay and the other player for up to `wait_ms`.
  void Step(int wait_ms);

  State state() const { return state_; }
  // The room's code, once the relay has given it (the creator) or as joined.
  std::uint64_t Code() const { return code_; }
  // Done: whether the players reach each other without the relay, and where.
  bool Direct() const { return direct_; }
  PeerAddress Path() const { return path_; }
  const std::string& Failure() const { return failure_; }
  // Done: the other player is a page, reached through the relay alone and
  // over the game's own datagram link, not ENet.
  bool MateIsPage() const { return page_; }
  // Done: the session's transport on the meeting's socket (the ENet link, or
  // the datagram link through the relay to a page), with the emulator of
  // `conditions` on what this side sends.
  std::unique_ptr<Transport> TakeTransport(const LinkConditions& conditions = {});

  // Called by ENet for every datagram of the relay protocol this host gets.
  void Received(const PeerAddress& from, const std::uint8_t* data, std::size_t size);
  // Whether ENet may see another datagram from `from`: the relay's, or the other player's.
  bool Hears(const PeerAddress& from) const;

  static constexpr int kAskMs = 5000;       // the relay must answer within this
  static constexpr int kPunchMs = 2000;     // both punch for this long
  static constexpr int kConnectMs = 10000;  // the creator waits for its guest's hand-shake

 private:
  void SendTo(const PeerAddress& to, const RelayMessage& m);
  void SendDue(std::uint64_t now);
  void OnRelay(const RelayMessage& m);
  void OnPeer(const RelayMessage& m);
  void OnPunch(const PeerAddress& from, const RelayMessage& m);
  void OnEnetEvent(void* event);
  void Finish(bool direct, const PeerAddress& path);
  void Fail(const std::string& why);
  void SayLeave();

  RendezvousSettings settings_;
  State state_ = State::Asking;
  ENetHost* host_ = nullptr;
  PeerAddress relay_;
  PeerAddress lan_;
  std::uint64_t nonce_ = 0;
  std::uint64_t code_ = 0;
  std::uint64_t their_nonce_ = 0;
  std::vector<PeerAddress> candidates_;  // the other's public and LAN addresses
  bool direct_ = false;
  bool page_ = false;
  PeerAddress path_;
  std::string failure_;
  std::shared_ptr<LinkHandover> handover_;

  std::uint64_t next_send_ms_ = 0;
  std::uint64_t heard_relay_ms_ = 0;
  std::uint64_t punch_until_ms_ = 0;
  std::uint64_t connect_until_ms_ = 0;
};

}  // namespace knl::net
