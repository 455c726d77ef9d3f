// A link of the game's own over bare datagrams, for a room whose member is a
// page: a page has only its WebSocket to the relay, where each message is one
// datagram, so both sides of such a room speak this instead of ENet (the
// desktop on the very UDP socket its rendezvous opened). Free of sockets,
// clocks and ENet: datagrams come in through Receive with the time, go out
// through an Output, and Tick does what falls due, so the page's WebAssembly,
// the desktop and the tests share it.
//
// A hand-shake (the guest's Hello, repeated, answered by Welcome), messages
// reliable (in order, never lost: numbered, acknowledged, sent again until
// acknowledged) or not, a keep-alive, and a goodbye with a reason. Every
// datagram starts with "KNDL", the version and the link's id (the guest's
// random number), so a relay's "KNRL" answers and strays from another link
// are told apart and dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace knl::net {

class DatagramLink {
 public:
  class Output {
   public:
    virtual ~Output() = default;
    virtual void SendDatagram(const std::uint8_t* data, std::size_t size) = 0;
  };

  struct Event {
    enum class Kind { None, Connected, Message, Closed };
    Kind kind = Kind::None;
    std::vector<std::uint8_t> bytes;
    std::uint32_t reason = 0;  // Closed: the other side's CloseReason, or one of the link's own
  };

  static constexpr std::size_t kMaxPayload = 1200;
  static constexpr std::size_t kHeader = 14;
  static constexpr std::uint64_t kHelloEveryMs = 250;
  static constexpr std::uint64_t kConnectMs = 5000;   // the guest gives up after this without an answer
  static constexpr std::uint64_t kResendMs = 250;     // unacknowledged reliable messages go again
  static constexpr std::uint64_t kKeepAliveMs = 500;  // something goes at least this often
  static constexpr std::uint64_t kSilentMs = 10000;   // nothing heard for this long: closed
  static constexpr std::size_t kMaxUnacked = 256;     // reliable messages in flight at most
  static constexpr std::uint32_t kHoldAhead = 64;     // reliable messages kept that came early
  static constexpr std::uint32_t kReasonNone = 0;     // unreachable, or never connected
  static constexpr std::uint32_t kReasonFull = 2;     // the host has its guest already
  static constexpr std::uint32_t kReasonSilent = 5;

  // `id` is this side's random number, other than 0: the guest's names the link.
  DatagramLink(Output& out, std::uint64_t id);

  void Listen();
  void Connect(std::uint64_t now_ms);
  void Receive(std::uint64_t now_ms, const std::uint8_t* data, std::size_t size);
  // Resends, keep-alives, time-outs and a goodbye that falls due.
  void Tick(std::uint64_t now_ms);
  // The next event, oldest first; false when there is none.
  bool Next(Event* event);
  // Payloads over kMaxPayload are not sent (the game's messages are far smaller).
  void Send(std::uint64_t now_ms, const std::vector<std::uint8_t>& bytes, bool reliable);
  // Says goodbye once what was sent reliably has been acknowledged, or after
  // `linger_ms` at the latest; nothing more is read or sent after it.
  void Close(std::uint64_t now_ms, std::uint32_t reason, std::uint64_t linger_ms = 200);

  bool Connected() const { return state_ == State::Connected; }
  bool Finished() const { return state_ == State::Closed; }

  static bool IsLinkDatagram(const std::uint8_t* data, std::size_t size);

 private:
  enum class State { Idle, Listening, Connecting, Connected, Closing, Closed };
  enum class Kind : std::uint8_t { Hello = 1, Welcome = 2, Data = 3, Ping = 4, Bye = 5 };
  struct Unacked {
    std::uint32_t seq;
    std::vector<std::uint8_t> bytes;
  };

  void Emit(Kind kind, std::uint64_t id, const std::uint8_t* extra, std::size_t extra_size,
            const std::uint8_t* payload = nullptr, std::size_t payload_size = 0);
  void SendData(std::uint64_t now_ms, std::uint32_t seq, const std::vector<std::uint8_t>& bytes);
  void SendPing(std::uint64_t now_ms);
  void SendBye(std::uint32_t reason, std::uint64_t id);
  void OnData(std::uint64_t now_ms, const std::uint8_t* body, std::size_t size);
  void Acknowledged(std::uint32_t ack);
  void Become(State state);
  void Push(Event::Kind kind, std::uint32_t reason = 0, std::vector<std::uint8_t> bytes = {});

  Output& out_;
  std::uint64_t own_id_;
  std::uint64_t id_ = 0;  // the link's: the guest's random number
  State state_ = State::Idle;
  std::deque<Event> events_;

  std::uint32_t next_seq_ = 1;  // the next reliable message's number
  std::uint32_t expected_ = 1;  // the next reliable number to deliver
  std::deque<Unacked> unacked_;
  std::map<std::uint32_t, std::vector<std::uint8_t>> early_;  // jitter reorders: held for their turn
  std::uint64_t resend_at_ms_ = 0;
  std::uint64_t sent_ms_ = 0;   // the last datagram sent
  std::uint64_t heard_ms_ = 0;  // the last datagram of this link received
  std::uint64_t connect_until_ms_ = 0;
  std::uint64_t next_hello_ms_ = 0;
  std::uint64_t bye_at_ms_ = 0;
  std::uint32_t bye_reason_ = 0;
};

}  // namespace knl::net
