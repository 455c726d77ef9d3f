// The wire format: every kind of message reads back as it was written, and
// garbage, cut, forged or foreign bytes are refused with a reason and never
// read out of bounds. Also the key sets each side's player is driven from.
#include "net/packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "net/state_vars.h"
#include "net/tick_input.h"

namespace knl::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

Message InputsMessage() {
  Message m;
  m.kind = Kind::Inputs;
  m.inputs.now_tick = 40;
  m.inputs.ack = 37;
  m.inputs.stamp = 123456;
  m.inputs.echo = 123000;
  m.inputs.held = 12;
  m.inputs.first = 38;
  m.inputs.count = 2;
  m.inputs.ticks[0].Add(100, true);
  m.inputs.ticks[1].Add(100, false);
  m.inputs.ticks[1].Add(103, true);
  m.inputs.sum_tick = 36;
  m.inputs.sum = 0xDEADBEEFCAFEF00Dull;
  return m;
}

TEST(Packet, EveryKindReadsBackAsWritten) {
  std::vector<Message> messages(7);
  messages[0].kind = Kind::Hello;
  messages[0].hello.chara = 2;
  messages[1].kind = Kind::Welcome;
  messages[1].welcome = {0x0123456789ABCDEFull, 3, 1, 100000, 42, Version{{0, 9, 1}}};
  messages[2].kind = Kind::Choice;
  messages[2].choice = {1, 2};
  messages[3].kind = Kind::Start;
  messages[3].start.bout = 2;
  messages[3].start.first_tick = 300;
  messages[3].start.select_ticks = 3;
  messages[3].start.random_state = 77;
  messages[3].start.vars.v[7] = -5;
  messages[4] = InputsMessage();
  messages[5].kind = Kind::Desync;
  messages[5].desync.tick = 9;
  messages[5].desync.sum = 5;
  messages[6].kind = Kind::Done;
  messages[6].done.last_tick = 999;

  // The build folder keeps each as a seed for the packet fuzzer.
  const std::filesystem::path seeds = std::filesystem::path(KNL_BUILD_DIR) / "packet_seed_corpus";
  std::error_code ignored;
  std::filesystem::create_directories(seeds, ignored);
  for (const Message& m : messages) {
    const Bytes bytes = Encode(m);
    std::ofstream(seeds / ("kind" + std::to_string(static_cast<int>(m.kind)) + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Message back;
    std::string error;
    ASSERT_TRUE(Decode(bytes.data(), bytes.size(), 0, &back, &error)) << error;
    EXPECT_EQ(Encode(back), bytes);
  }
}

// The exact bytes of each kind of message: a change to the wire format must be
// made here too, on purpose, together with a raised protocol number. Fields
// are spaced apart; numbers are little-endian.
std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string Unspaced(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// The variables of a bout start or a desync report: 49 signed 16-bit numbers,
// here 1 first, -5 eighth and 0x1234 last.
StateVars GoldenVars() {
  StateVars vars;
  vars.v[0] = 1;
  vars.v[7] = -5;
  vars.v[kStateVars - 1] = 0x1234;
  return vars;
}

std::string GoldenVarsHex() {
  std::string zeros;
  for (int i = 0; i < kStateVars - 3; ++i) zeros += "0000";
  return "0100 000000000000000000000000 FBFF " + zeros.substr(0, (kStateVars - 9) * 4) + " 3412";
}

TEST(Packet, EveryKindHasItsExactBytes) {
  ASSERT_EQ(kStateVars, 49);
  Message hello;
  hello.kind = Kind::Hello;
  hello.hello = {2, Version{{0, 9, 1}}};
  Message welcome;
  welcome.kind = Kind::Welcome;
  welcome.welcome = {0x0123456789ABCDEFull, 3, 1, 100000, 0x1122334455667788ull, Version{{1, 2, 3}}};
  Message choice;
  choice.kind = Kind::Choice;
  choice.choice = {1, 2};
  Message start;
  start.kind = Kind::Start;
  start.start = {
      2, 300, 3, 0xA1B2C3D4E5F60718ull, GoldenVars(), ScreenPen{0xFF00FF, 0x00FFFF, 0, 0, 8, 384, 16, "MS"}};
  Message desync;
  desync.kind = Kind::Desync;
  desync.desync = {9, 0x0102030405060708ull, GoldenVars()};
  Message done;
  done.kind = Kind::Done;
  done.done.last_tick = 999;
  const struct {
    const char* name;
    Message message;
    std::string hex;  // magic 'K', protocol, kind, then the fields
  } cases[] = {
      {"hello", hello, "4B 03 01  02  00 09 01"},
      {"welcome", welcome,
       "4B 03 02  EFCDAB8967452301  03  01  A086010000000000  8877665544332211  01 02 03"},
      {"choice", choice, "4B 03 03  01  02"},
      // the pen: fore, fill, back, fill style, x 8, y 384, size 16 as floats, then the font's name
      {"start", start,
       "4B 03 04  02000000  2C010000  03000000  1807F6E5D4C3B2A1  " + GoldenVarsHex() +
           "  FF00FF00 FFFF0000 00000000  00  00000041 0000C043 00008041  02 4D53"},
      // now 40, ack 37, stamp 123456, echo 123000, held 12, first 38, two ticks:
      // one key (100 down), two keys (100 up, 103 down); then the checksum's tick and sum.
      {"inputs", InputsMessage(),
       "4B 03 05  28000000  25000000  40E20100  78E00100  0C00  26000000  02  01 E4  02 64 E7  24000000  "
       "0DF0FECAEFBEADDE"},
      {"desync", desync, "4B 03 06  09000000  0807060504030201  " + GoldenVarsHex()},
      {"done", done, "4B 03 07  E7030000"},
  };
  static_assert(kProtocolVersion == 3, "a new protocol number: write the new bytes into these cases");
  for (const auto& c : cases) {
    const Bytes bytes = Encode(c.message);
    EXPECT_EQ(Hex(bytes), Unspaced(c.hex)) << c.name;
    Message back;
    std::string error;
    EXPECT_TRUE(Decode(bytes.data(), bytes.size(), 0, &back, &error)) << c.name << ": " << error;
    EXPECT_EQ(Encode(back), bytes) << c.name;
  }
}

TEST(Packet, InputsKeepTheirKeysInOrder) {
  const Bytes bytes = Encode(InputsMessage());
  Message back;
  std::string error;
  ASSERT_TRUE(Decode(bytes.data(), bytes.size(), 0, &back, &error)) << error;
  EXPECT_EQ(back.inputs.ticks[1], InputsMessage().inputs.ticks[1]);
  EXPECT_EQ(back.inputs.ticks[1].keys[1].code, 103);
  EXPECT_TRUE(back.inputs.ticks[1].keys[1].down);
}

// Every prefix of every message is refused as cut short, never read past.
TEST(Packet, EveryCutMessageIsRefused) {
  for (const Bytes& whole : {Encode(InputsMessage()), Encode([] {
                               Message m;
                               m.kind = Kind::Start;
                               m.start.bout = 1;
                               m.start.first_tick = 1;
                               return m;
                             }())}) {
    for (std::size_t n = 0; n < whole.size(); ++n) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      Message m;
      std::string error;
      EXPECT_FALSE(Decode(cut.data(), cut.size(), 0, &m, &error)) << n << " bytes";
      EXPECT_FALSE(error.empty());
    }
  }
}

struct Hostile {
  const char* name;
  std::function<Bytes()> bytes;
  int sender;
  const char* reason;
};

Bytes With(Bytes b, std::size_t at, std::uint8_t value) {
  b.at(at) = value;
  return b;
}

Bytes Plus(Bytes b, std::uint8_t extra) {
  b.push_back(extra);
  return b;
}

// Offsets into an Inputs message: 3 header bytes, then now, ack, stamp, echo
// (4 each), held (2), first (4), count (1), then the ticks.
constexpr std::size_t kFirstAt = 3 + 16 + 2;
constexpr std::size_t kCountAt = kFirstAt + 4;
constexpr std::size_t kTicksAt = kCountAt + 1;

TEST(Packet, HostileBytesAreRefusedWithAReason) {
  const Bytes inputs = Encode(InputsMessage());
  Message hello;
  hello.kind = Kind::Hello;
  Message welcome;
  welcome.kind = Kind::Welcome;
  Message start;
  start.kind = Kind::Start;
  start.start.bout = 1;
  start.start.first_tick = 1;
  const Hostile cases[] = {
      {"empty", [] { return Bytes{}; }, 0, "too short"},
      {"garbage",
       [] {
         return Bytes{0x00, 0xFF, 0x13, 0x37, 0x42};
       },
       0, "not a KARSTEneLUMDRA message"},
      {"another version", [&] { return With(inputs, 1, kProtocolVersion + 1); }, 0, "this game speaks 3"},
      {"kind 0", [&] { return With(inputs, 2, 0); }, 0, "unknown message kind 0"},
      {"kind 8", [&] { return With(inputs, 2, 8); }, 0, "unknown message kind 8"},
      {"a byte too many", [&] { return Plus(inputs, 0); }, 0, "bytes after the end"},
      {"33 ticks", [&] { return With(inputs, kCountAt, 33); }, 0, "33 ticks in one message"},
      {"255 ticks", [&] { return With(inputs, kCountAt, 255); }, 0, "255 ticks in one message"},
      {"a tick of 25 keys", [&] { return With(inputs, kTicksAt, 25); }, 0, "25 key events"},
      {"the other player's keys", [&] { return inputs; }, 1, "not one of Player 2's"},
      {"a key that is no game key", [&] { return With(inputs, kTicksAt + 1, 0x80 | 99); }, 0, "key code 99"},
      {"input for tick 0",
       [&] {
         return With(With(With(With(inputs, kFirstAt, 0), kFirstAt + 1, 0), kFirstAt + 2, 0), kFirstAt + 3,
                     0);
       },
       0, "tick 0"},
      {"ticks past the last one",
       [&] {
         return With(With(With(With(inputs, kFirstAt, 0xFF), kFirstAt + 1, 0xFF), kFirstAt + 2, 0xFF),
                     kFirstAt + 3, 0xFF);
       },
       0, "beyond the last"},
      {"fighter 3", [&] { return With(Encode(hello), 3, 3); }, 1, "fighter number above 2"},
      {"computer setting 4", [&] { return With(Encode(welcome), 3 + 8, 4); }, 0, "computer setting above 3"},
      {"bout 0", [&] { return With(Encode(start), 3, 0); }, 0, "numbered 0"},
      // The pen closes a bout start: 26 bytes with an empty font name.
      {"pen colour of 32 bits", [&] { return With(Encode(start), Encode(start).size() - 23, 1); }, 0,
       "above 24 bits"},
      {"fill style 2", [&] { return With(Encode(start), Encode(start).size() - 14, 2); }, 0,
       "unknown fill style"},
      {"pen point not a number",
       [&] {
         const Bytes b = Encode(start);
         return With(With(b, b.size() - 11, 0xFF), b.size() - 10, 0x7F);
       },
       0, "off the screen"},
      {"font name cut short", [&] { return With(Encode(start), Encode(start).size() - 1, 5); }, 0,
       "cut short"},
  };
  for (const Hostile& c : cases) {
    const Bytes bytes = c.bytes();
    Message m;
    m.kind = Kind::Done;
    m.done.last_tick = 5;
    std::string error;
    EXPECT_FALSE(Decode(bytes.data(), bytes.size(), c.sender, &m, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    EXPECT_EQ(m.kind, Kind::Done) << c.name << ": a refused message left the result alone";
  }
}

TEST(StateVars, OutOfRangeValuesAreRefusedAndChangeNothing) {
  GameState s{};
  s.Act[0] = Kick;
  s.X[1] = 224;
  s.KeyAct[1] = 11;
  s.P = 3;  // where the effects loop leaves it after KOTETHU's flash
  const StateVars vars = VarsOf(s);
  GameState copy{};
  std::string error;
  ASSERT_TRUE(ApplyVars(vars, &copy, &error)) << error;
  EXPECT_EQ(std::memcmp(&copy, &s, sizeof s), 0);

  const struct {
    int index;  // fighter values come in pairs: index 2k is fighter 0's of the kth
    Int value;
    const char* name;
  } bad[] = {{0, 15, "Act[0]"},     {2 * 2 + 1, 30, "Pose[1]"}, {2 * 14, 6, "KeyAct[0]"},
             {2 * 7, 2000, "X[0]"}, {2 * 19, 4, "Over"},        {2 * 19 + 7, 4, "P"}};
  for (const auto& b : bad) {
    StateVars broken = vars;
    broken.v[b.index] = b.value;
    GameState target{};
    target.Life[0] = 9;
    EXPECT_FALSE(ApplyVars(broken, &target, &error)) << b.name;
    EXPECT_NE(error.find(b.name), std::string::npos) << error;
    EXPECT_EQ(target.Life[0], 9) << b.name;
  }
}

TEST(TickInput, EitherKeySetDrivesTheSidesOwnPlayer) {
  EXPECT_EQ(KeyForPlayer(100, 1), 68);  // keypad 4 walks Player 2 left, as D does
  EXPECT_EQ(KeyForPlayer(68, 0), 100);
  EXPECT_EQ(KeyForPlayer(69, 0), 103);  // E is the special, as keypad 7
  EXPECT_EQ(KeyForPlayer(103, 0), 103);
  EXPECT_EQ(KeyForPlayer(99, 0), 0);
  EXPECT_EQ(KeyForPlayer(66, 1), 0);
  EXPECT_TRUE(IsPlayerKey(88, 1));
  EXPECT_FALSE(IsPlayerKey(88, 0));
  EXPECT_FALSE(IsPlayerKey(0, 0));
}

TEST(TickInput, AFullTickTakesNoMore) {
  TickInput in;
  for (int i = 0; i < kMaxKeysPerTick; ++i) EXPECT_TRUE(in.Add(100, i % 2 == 0));
  EXPECT_FALSE(in.Add(100, true));
  EXPECT_EQ(in.count, kMaxKeysPerTick);
}

}  // namespace
}  // namespace knl::net
