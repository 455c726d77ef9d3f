// The connection to the other side: an ENet host with one peer over UDP, its
// hand-shake, a reliable channel for settings and bout starts, an unreliable
// unsequenced one for the inputs of every tick, and the link emulator on what
// this side sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/endpoint.h"
#include "net/link_emulator.h"
#include "net/transport.h"

// ENet's own names for its types.
typedef struct _ENetHost ENetHost;  // NOLINT(bugprone-reserved-identifier)
typedef struct _ENetPeer ENetPeer;  // NOLINT(bugprone-reserved-identifier)

namespace knl::net {

// An ENet host a rendezvous opened, passed on with the other side it found:
// the host's guest already connected, or the address the guest connects to.
// Owns the host until a link adopts it.
struct LinkHandover {
  LinkHandover() = default;
  ~LinkHandover();
  LinkHandover(const LinkHandover&) = delete;
  LinkHandover& operator=(const LinkHandover&) = delete;

  ENetHost* host = nullptr;
  bool hosting = false;
  ENetPeer* peer = nullptr;  // hosting: the guest
  std::uint32_t connect_data = 0;
  std::uint32_t ip = 0;  // the guest: where the host is, in host byte order
  std::uint16_t port = 0;
};

class Link final : public Transport {
 public:
  explicit Link(const LinkConditions& conditions = {});
  // On a rendezvous's host: Listen or Connect takes it over instead of
  // opening a socket of its own.
  Link(const LinkConditions& conditions, std::shared_ptr<LinkHandover> handover);
  ~Link() override;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Waits for one guest on `port` (0: any free port) at `bind_address`
  // ("" for every address of this machine).
  bool Listen(const std::string& bind_address, std::uint16_t port, std::string* error) override;
  std::uint16_t Port() const override;
  // Starts the hand-shake with a host; a Connected or Closed event follows.
  bool Connect(const std::string& host, std::uint16_t port, std::string* error) override;
  // Sends held messages as they fall due and waits up to `timeout_ms` for
  // one event.
  bool Poll(int timeout_ms, LinkEvent* event) override;
  void Send(const std::vector<std::uint8_t>& bytes, bool reliable) override;
  // Says goodbye with a reason and drops the peer; waits up to `linger_ms`
  // for held messages and the goodbye to leave.
  void Close(CloseReason reason, int linger_ms = 200) override;
  bool Connected() const override { return peer_ != nullptr && connected_; }
  int Descriptor() const override;

  static std::uint64_t NowMs();

 private:
  // Takes over a rendezvous's host: the guest starts its hand-shake, the
  // host reports its guest on the next Poll.
  bool Adopt(bool hosting, std::string* error);
  void SendNow(const std::vector<std::uint8_t>& bytes, bool reliable);
  void SendDue();
  bool Translate(void* enet_event, LinkEvent* event);

  // Room for the guest, a second one turned away with a reason, and strangers'
  // hand-shakes that may never complete.
  static constexpr std::size_t kHostPeers = 8;

  LinkEmulator emulator_;
  std::shared_ptr<LinkHandover> handover_;  // until Listen or Connect takes it over
  // When each of the host's peer slots was first seen busy.
  std::uint64_t peer_stamps_[kHostPeers] = {};
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool hosting_ = false;
  bool connected_ = false;
  ENetPeer* adopted_peer_ = nullptr;  // a handed-over guest, not yet reported
  std::uint32_t adopted_data_ = 0;
};

}  // namespace knl::net
