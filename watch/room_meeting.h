// Spectators through a room's code: the host's spectators' port (its feed)
// registers with the room's relay, a spectator asks the relay to watch the
// code, and the relay tells each the other's addresses; both punch through
// their routers as the players do, and the spectator's ENet then connects to
// the feed directly. Where no path opens, the spectator asks the relay to
// carry it: the feed opens a socket for that spectator alone (FeedCarrier),
// and the relay forwards between the two. Both sides here are free of sockets and
// clocks: datagrams come in with their sender and the time, and go out
// through an Outbox, so the tests step them with the relay in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/relay_protocol.h"

namespace knl::watch {

using net::PeerAddress;

class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void Send(const PeerAddress& to, const std::vector<std::uint8_t>& bytes) = 0;
};

inline constexpr std::uint64_t kAskEveryMs = 250;    // a request not yet answered goes again
inline constexpr std::uint64_t kStayEveryMs = 1000;  // a keep-alive
inline constexpr std::uint64_t kPunchEveryMs = 100;
inline constexpr std::uint64_t kPunchMs = 2000;  // both punch for this long
inline constexpr std::uint64_t kAskMs = 5000;    // the relay must introduce the spectator within this

// The feed's side: registers for the room, keeps its place, and punches back
// towards each spectator the relay names, at most as many as the feed takes.
class FeedRoom {
 public:
  // `creator_nonce` proves the room is this host's; `lan` is the feed's own
  // address at home, `nonce` its own random number (not 0).
  FeedRoom(const PeerAddress& relay, std::uint64_t code, std::uint64_t creator_nonce, const PeerAddress& lan,
           std::uint64_t nonce);

  // Sends what is due by `now_ms`.
  void Due(std::uint64_t now_ms, Outbox& out);
  void Received(std::uint64_t now_ms, const PeerAddress& from, const std::uint8_t* data, std::size_t size,
                Outbox& out);
  // Gives the room's place up (the feed closes).
  void Leave(Outbox& out);

  bool Registered() const { return registered_; }
  // Why the relay would not take the feed; empty while it has or may.
  const std::string& Failure() const { return failure_; }
  std::uint64_t Code() const { return code_; }
  std::uint64_t Nonce() const { return nonce_; }
  PeerAddress Relay() const { return relay_; }
  // The spectators the relay asked to be carried since the last call, each once
  // (one asked for again comes again: the feed knows the sockets it has).
  std::vector<std::uint64_t> TakeCarried();

 private:
  struct Target {
    std::uint64_t nonce = 0;
    std::vector<PeerAddress> paths;
    std::uint64_t until_ms = 0;
  };
  void Send(const PeerAddress& to, net::RelayKind kind, std::uint64_t other_nonce, Outbox& out);
  Target* Find(std::uint64_t nonce);

  PeerAddress relay_;
  std::uint64_t code_;
  std::uint64_t creator_nonce_;
  PeerAddress lan_;
  std::uint64_t nonce_;
  bool registered_ = false;
  std::string failure_;
  std::uint64_t asked_since_ms_ = 0;  // when the port first asked (0: not yet)
  std::uint64_t next_ask_ms_ = 0;
  std::uint64_t next_punch_ms_ = 0;
  std::vector<Target> targets_;
  std::vector<std::uint64_t> to_carry_;  // asked for since the last TakeCarried, each once
};

// A socket of the feed's own for one spectator the relay carries: registers
// with the relay (from the feed's machine, with the feed's nonce) until it answers.
class FeedCarrier {
 public:
  FeedCarrier(const PeerAddress& relay, std::uint64_t code, std::uint64_t feed_nonce, std::uint64_t spectator,
              std::uint64_t now_ms);
  void Due(std::uint64_t now_ms, Outbox& out);
  void Received(const PeerAddress& from, const std::uint8_t* data, std::size_t size);
  bool Registered() const { return registered_; }
  // Neither answered within 5 s nor taken: the socket is of no use.
  bool Failed() const { return failed_; }

 private:
  PeerAddress relay_;
  std::uint64_t code_;
  std::uint64_t feed_nonce_;
  std::uint64_t spectator_;
  std::uint64_t started_ms_;
  std::uint64_t next_ask_ms_;
  bool registered_ = false;
  bool failed_ = false;
};

// The spectator's side: asks the relay for the room's feed, punches towards
// it, and ends with the path that answered, or with a one-line reason.
class RoomWatch {
 public:
  enum class State { Asking, Punching, Carrying, Done, Failed };

  // `relay_text` names the relay in the messages ("relay.example.org:7771");
  // without `punch` it asks to be carried at once (for tests of the relay's carrying).
  RoomWatch(const PeerAddress& relay, const std::string& relay_text, std::uint64_t code,
            const PeerAddress& lan, std::uint64_t nonce, std::uint64_t now_ms, bool punch = true);

  void Due(std::uint64_t now_ms, Outbox& out);
  void Received(std::uint64_t now_ms, const PeerAddress& from, const std::uint8_t* data, std::size_t size,
                Outbox& out);
  // While watching: the relay keeps this spectator's place (a Stay every second).
  void KeepAlive(std::uint64_t now_ms, Outbox& out);
  void Leave(Outbox& out);

  State state() const { return state_; }
  // Done: the feed's address that answered, or the relay's when it carries this side.
  PeerAddress Path() const { return path_; }
  bool Carried() const { return state_ == State::Done && path_ == relay_; }
  const std::string& Failure() const { return failure_; }
  // When Due next has something to do.
  std::uint64_t NextMs() const;

 private:
  void Ask(net::RelayKind kind, Outbox& out);
  void Fail(const std::string& why);

  PeerAddress relay_;
  std::string relay_text_;
  std::uint64_t code_;
  PeerAddress lan_;
  std::uint64_t nonce_;
  State state_ = State::Asking;
  std::uint64_t started_ms_;
  std::uint64_t next_ask_ms_;
  std::uint64_t next_punch_ms_ = 0;
  std::uint64_t punch_until_ms_ = 0;
  std::uint64_t carry_until_ms_ = 0;
  bool punch_;
  bool heard_relay_ = false;  // the relay answered (Waiting: the room has no feed yet)
  std::uint64_t feed_nonce_ = 0;
  std::vector<PeerAddress> candidates_;
  PeerAddress path_;
  std::string failure_;
};

}  // namespace knl::watch
