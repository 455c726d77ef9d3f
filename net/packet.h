// The wire format of a networked bout. Every message starts with the magic
// byte 'K', the protocol version and its kind; numbers are little-endian.
// Decoding checks every field and the exact length, and trusts no count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/screen_pen.h"
#include "net/state_vars.h"
#include "net/tick_input.h"

namespace knl::net {

inline constexpr std::uint8_t kMagic = 0x4B;  // 'K'
// Raised with every change to the bytes of any message.
inline constexpr std::uint8_t kProtocolVersion = 3;
// The most ticks of input one message repeats.
inline constexpr int kMaxTicksPerPacket = 32;

enum class Kind : std::uint8_t {
  Hello = 1,    // guest to host, once connected: its fighter
  Welcome = 2,  // host to guest: seed, settings, stage checksum
  Choice = 3,   // either way: a changed fighter (and the host's computer setting)
  Start = 4,    // host to guest: a bout begins from this state
  Inputs = 5,   // either way, every tick: inputs not yet acknowledged, clocks, checksum
  Desync = 6,   // either way: checksums differed at a tick; the sender's state there
  Done = 7,     // host to guest: the run is over
};

// The game's version (major, minor, patch): the hand-shake refuses a side
// that runs another one, even when it speaks the same protocol.
struct Version {
  std::uint8_t number[3] = {0, 0, 0};
  bool operator==(const Version&) const = default;
};
// The version of this build, from the project's.
Version ThisVersion();
// "0.9.0".
std::string VersionText(const Version& v);

struct Hello {
  std::uint8_t chara = 0;
  Version version;  // the guest's
};

struct Welcome {
  std::uint64_t seed = 0;
  std::uint8_t cpu = 0;          // the `com` item 0..3
  std::uint8_t chara = 0;        // the host's fighter
  std::uint64_t tick_limit = 0;  // 0: no limit
  std::uint64_t back_sum = 0;    // checksum of the stage drawn from the seed and of the sprite sheet
  Version version;               // the host's
};

struct Choice {
  std::uint8_t chara = 0;
  std::uint8_t cpu = 0;
};

struct Start {
  std::uint32_t bout = 0;
  std::uint32_t first_tick = 0;
  std::uint32_t select_ticks = 0;
  std::uint64_t random_state = 0;
  StateVars vars;
  ScreenPen pen;  // the host's screen's pen: the guest's may be another after an offline bout
};

struct Inputs {
  std::uint32_t now_tick = 0;  // the next tick the sender will run
  std::uint32_t ack = 0;       // the receiver's inputs known up to here, without a gap
  std::uint32_t stamp = 0;     // the sender's clock in ms
  std::uint32_t echo = 0;      // the last stamp it received
  std::uint16_t held = 0;      // ms since it received that stamp
  std::uint32_t first = 0;     // the tick of ticks[0]
  std::uint8_t count = 0;
  TickInput ticks[kMaxTicksPerPacket];
  std::uint32_t sum_tick = 0;  // 0: no checksum yet
  std::uint64_t sum = 0;
};

struct Desync {
  std::uint32_t tick = 0;
  std::uint64_t sum = 0;
  StateVars vars;
};

struct Done {
  std::uint32_t last_tick = 0;
};

struct Message {
  Kind kind = Kind::Hello;
  Hello hello;
  Welcome welcome;
  Choice choice;
  Start start;
  Inputs inputs;
  Desync desync;
  Done done;
};

std::vector<std::uint8_t> Encode(const Message& m);
// Reads one message; false with a one-line reason for anything malformed.
// `sender_player` is the player the sending side drives: every key in an
// Inputs message must be one of that player's.
bool Decode(const std::uint8_t* data, std::size_t size, int sender_player, Message* m, std::string* error);

}  // namespace knl::net
