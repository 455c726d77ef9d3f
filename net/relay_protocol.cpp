#include "net/relay_protocol.h"

#include <cstring>

namespace knl::net {
namespace {

constexpr std::size_t kHeader = 6;  // magic, version, kind

class Writer {
 public:
  explicit Writer(RelayKind kind) {
    bytes_.assign(kRelayMagic, kRelayMagic + 4);
    bytes_.push_back(kRelayVersion);
    bytes_.push_back(static_cast<std::uint8_t>(kind));
  }
  void Number(std::uint64_t v, int size) {
    for (int i = size - 1; i >= 0; --i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Address(const PeerAddress& a) {
    Number(a.ip, 4);
    Number(a.port, 2);
  }
  std::vector<std::uint8_t> Padded(std::size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, 0);
    return bytes_;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size), at_(kHeader) {}
  std::uint64_t Number(int size) {
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | (at_ < size_ ? data_[at_++] : (ok_ = false, 0));
    return v;
  }
  PeerAddress Address() {
    PeerAddress a;
    a.ip = static_cast<std::uint32_t>(Number(4));
    a.port = static_cast<std::uint16_t>(Number(2));
    return a;
  }
  // The rest is padding to `size` bytes in all, every byte zero.
  bool Ends(std::size_t size) {
    if (!ok_ || size_ != size) return false;
    for (std::size_t i = at_; i < size_; ++i) {
      if (data_[i] != 0) return false;
    }
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_;
  bool ok_ = true;
};

// The unpadded size of each kind: requests and punches are padded to the
// request size, answers are sent as they are.
std::size_t SizeOf(RelayKind k) {
  switch (k) {
    case RelayKind::Waiting:
      return kHeader + 5;
    case RelayKind::Peer:
      return kHeader + 5 + 8 + 6 + 6 + 6;
    case RelayKind::Refused:
      return kHeader + 5 + 1;
    case RelayKind::Carrier:
      return kHeader + 5 + 8;
    default:
      return kRelayRequestSize;
  }
}

}  // namespace

std::string AddressText(const PeerAddress& a) {
  return std::to_string(a.ip >> 24) + "." + std::to_string((a.ip >> 16) & 255) + "." +
         std::to_string((a.ip >> 8) & 255) + "." + std::to_string(a.ip & 255) + ":" + std::to_string(a.port);
}

bool IsRelayDatagram(const std::uint8_t* data, std::size_t size) {
  return size >= 4 && std::memcmp(data, kRelayMagic, 4) == 0;
}

std::vector<std::uint8_t> EncodeRelay(const RelayMessage& m) {
  Writer w(m.kind);
  switch (m.kind) {
    case RelayKind::Create:
      w.Number(m.nonce, 8);
      w.Address(m.lan);
      break;
    case RelayKind::Join:
    case RelayKind::Watch:
      w.Number(m.code, 5);
      w.Number(m.nonce, 8);
      w.Address(m.lan);
      break;
    case RelayKind::Feed:
      w.Number(m.code, 5);
      w.Number(m.nonce, 8);
      w.Number(m.other_nonce, 8);
      w.Address(m.lan);
      break;
    case RelayKind::Stay:
    case RelayKind::Leave:
    case RelayKind::Carry:
      w.Number(m.code, 5);
      w.Number(m.nonce, 8);
      break;
    case RelayKind::Carrier:
      w.Number(m.code, 5);
      w.Number(m.other_nonce, 8);
      break;
    case RelayKind::Carrying:
      w.Number(m.code, 5);
      w.Number(m.nonce, 8);
      w.Number(m.other_nonce, 8);
      break;
    case RelayKind::Waiting:
      w.Number(m.code, 5);
      break;
    case RelayKind::Peer:
      w.Number(m.code, 5);
      w.Number(m.other_nonce, 8);
      w.Address(m.other_public);
      w.Address(m.other_lan);
      w.Address(m.you);
      break;
    case RelayKind::Refused:
      w.Number(m.code, 5);
      w.Number(static_cast<std::uint8_t>(m.why), 1);
      break;
    case RelayKind::Punch:
    case RelayKind::PunchAck:
      w.Number(m.nonce, 8);
      w.Number(m.other_nonce, 8);
      break;
  }
  return w.Padded(SizeOf(m.kind));
}

bool DecodeRelay(const std::uint8_t* data, std::size_t size, RelayMessage* out) {
  if (size < kHeader || !IsRelayDatagram(data, size) || data[4] != kRelayVersion) return false;
  const std::uint8_t kind = data[5];
  if (kind < 1 || kind > static_cast<std::uint8_t>(RelayKind::Carrying)) return false;
  RelayMessage m;
  m.kind = static_cast<RelayKind>(kind);
  Reader r(data, size);
  switch (m.kind) {
    case RelayKind::Create:
      m.nonce = r.Number(8);
      m.lan = r.Address();
      break;
    case RelayKind::Join:
    case RelayKind::Watch:
      m.code = r.Number(5);
      m.nonce = r.Number(8);
      m.lan = r.Address();
      break;
    case RelayKind::Feed:
      m.code = r.Number(5);
      m.nonce = r.Number(8);
      m.other_nonce = r.Number(8);
      m.lan = r.Address();
      break;
    case RelayKind::Stay:
    case RelayKind::Leave:
    case RelayKind::Carry:
      m.code = r.Number(5);
      m.nonce = r.Number(8);
      break;
    case RelayKind::Carrier:
      m.code = r.Number(5);
      m.other_nonce = r.Number(8);
      break;
    case RelayKind::Carrying:
      m.code = r.Number(5);
      m.nonce = r.Number(8);
      m.other_nonce = r.Number(8);
      break;
    case RelayKind::Waiting:
      m.code = r.Number(5);
      break;
    case RelayKind::Peer:
      m.code = r.Number(5);
      m.other_nonce = r.Number(8);
      m.other_public = r.Address();
      m.other_lan = r.Address();
      m.you = r.Address();
      break;
    case RelayKind::Refused: {
      m.code = r.Number(5);
      const std::uint64_t why = r.Number(1);
      if (why < 1 || why > static_cast<std::uint8_t>(RefusedWhy::Watchers)) return false;
      m.why = static_cast<RefusedWhy>(why);
      break;
    }
    case RelayKind::Punch:
    case RelayKind::PunchAck:
      m.nonce = r.Number(8);
      m.other_nonce = r.Number(8);
      break;
  }
  if (!r.Ends(SizeOf(m.kind))) return false;
  *out = m;
  return true;
}

std::string RefusedText(RefusedWhy why) {
  switch (why) {
    case RefusedWhy::Full:
      return "the relay is full: try again later";
    case RefusedWhy::Unknown:
      return "no room has this code (mistyped, or expired)";
    case RefusedWhy::RoomFull:
      return "the room already has two players";
    case RefusedWhy::Limited:
      return "too many tries from this address: wait a minute";
    case RefusedWhy::NotMember:
      return "the relay no longer knows this room";
    case RefusedWhy::Watchers:
      return "the bout has as many spectators as it takes (" + std::to_string(kRelayWatchersPerRoom) + ")";
  }
  return "the relay refused";
}

}  // namespace knl::net
