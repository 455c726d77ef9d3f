// The relay's rooms driven datagram by datagram on a simulated clock: codes,
// the two members told of each other, forwarding to the other member only,
// every hostile datagram dropped, the rate limits, expiry and the memory bound.
#include "relay/relay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "net/relay_protocol.h"
#include "net/room_code.h"
#include "relay/options.h"

namespace knl::relay {
namespace {

using net::PeerAddress;
using net::RefusedWhy;
using net::RelayKind;
using net::RelayMessage;

struct Sent {
  PeerAddress to;
  std::vector<std::uint8_t> bytes;
};

class Recorder final : public Sender {
 public:
  void Send(const PeerAddress& to, const std::uint8_t* data, std::size_t size) override {
    sent.push_back(Sent{to, std::vector<std::uint8_t>(data, data + size)});
  }
  std::vector<Sent> sent;
};

const PeerAddress kCreator{0xC6120001, 40000};  // 198.18.0.1
const PeerAddress kGuest{0xC6130002, 50000};    // 198.19.0.2
const PeerAddress kStranger{0xC6120063, 40000};

RelayMessage Request(RelayKind kind, std::uint64_t code, std::uint64_t nonce) {
  RelayMessage m;
  m.kind = kind;
  m.code = code;
  m.nonce = nonce;
  m.lan = PeerAddress{0x0A000002, 7000};
  return m;
}

class RelayTest : public ::testing::Test {
 protected:
  RelayTest() : relay_(Config(), [this] { return next_random_ += 0x9E3779B97F4A7C15ull; }) {}

  static RelayConfig Config() {
    RelayConfig c;
    c.max_rooms = 8;
    c.limit_slots = 64;
    return c;
  }

  std::vector<Sent> Deliver(const PeerAddress& from, const std::vector<std::uint8_t>& bytes) {
    Recorder out;
    relay_.Receive(now_, from, bytes.data(), bytes.size(), out);
    return out.sent;
  }
  std::vector<Sent> Deliver(const PeerAddress& from, const RelayMessage& m) {
    return Deliver(from, net::EncodeRelay(m));
  }
  static RelayMessage Only(const std::vector<Sent>& sent, const PeerAddress& to) {
    EXPECT_EQ(sent.size(), 1u);
    RelayMessage m;
    if (sent.empty()) return m;
    EXPECT_EQ(sent[0].to, to);
    EXPECT_TRUE(net::DecodeRelay(sent[0].bytes.data(), sent[0].bytes.size(), &m));
    return m;
  }
  std::uint64_t CreateRoom(const PeerAddress& from = kCreator, std::uint64_t nonce = 11) {
    const RelayMessage m = Only(Deliver(from, Request(RelayKind::Create, 0, nonce)), from);
    EXPECT_EQ(m.kind, RelayKind::Waiting);
    return m.code;
  }
  // A room with both members in, told of each other.
  std::uint64_t FullRoom() {
    const std::uint64_t code = CreateRoom();
    EXPECT_EQ(Deliver(kGuest, Request(RelayKind::Join, code, 22)).size(), 2u);
    return code;
  }

  std::uint64_t next_random_ = 0;
  std::uint64_t now_ = 1000;
  Relay relay_;
};

TEST(RoomCode, ReadsWhatItWritesInAnyCaseWithOrWithoutTheDash) {
  for (std::uint64_t code : {std::uint64_t{0}, net::kRoomCodeMask, std::uint64_t{0x123456789A}}) {
    const std::string text = net::FormatRoomCode(code);
    ASSERT_EQ(text.size(), 9u);
    EXPECT_EQ(text[4], '-');
    std::string bare = text.substr(0, 4) + text.substr(5);
    std::string lower = bare;
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    for (const std::string& typed : {text, bare, lower, " " + text + " "}) {
      std::uint64_t back = 1;
      EXPECT_TRUE(net::ParseRoomCode(typed, &back)) << typed;
      EXPECT_EQ(back, code) << typed;
    }
  }
}

TEST(RoomCode, RefusesLookAlikesAndWrongLengths) {
  for (const char* typed : {"", "K7QD-M2X", "K7QD-M2XAB", "K7QD-M2X0", "K7QD-M2XO", "K7QD-M2X1", "K7QD-M2XI",
                            "K7Q-DM2XA", "K7QD--M2XA", "K7QD M2XA", "K7QD-M2X\xC3"}) {
    std::uint64_t code = 7;
    EXPECT_FALSE(net::ParseRoomCode(typed, &code)) << typed;
    EXPECT_EQ(code, 7u);
  }
}

TEST(RelayProtocol, EveryMessageDecodesToItself) {
  // The build folder keeps each as a seed for the relay's fuzzer.
  const std::filesystem::path seeds = std::filesystem::path(KNL_BUILD_DIR) / "relay_seed_corpus";
  std::error_code ignored;
  std::filesystem::create_directories(seeds, ignored);
  for (int kind = 1; kind <= 9; ++kind) {
    RelayMessage m;
    m.kind = static_cast<RelayKind>(kind);
    m.code = 0x12345678AB;
    m.nonce = 0x1122334455667788ull;
    m.other_nonce = 99;
    m.other_public = kGuest;
    m.other_lan = PeerAddress{0x0A000003, 1};
    m.you = kCreator;
    m.why = RefusedWhy::RoomFull;
    const std::vector<std::uint8_t> bytes = net::EncodeRelay(m);
    std::ofstream(seeds / ("kind" + std::to_string(kind) + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_LE(bytes.size(), net::kRelayRequestSize);
    RelayMessage back;
    ASSERT_TRUE(net::DecodeRelay(bytes.data(), bytes.size(), &back)) << kind;
    EXPECT_EQ(net::EncodeRelay(back), bytes) << kind;
  }
}

TEST_F(RelayTest, TheTwoMembersLearnEachOthersAddresses) {
  const std::uint64_t code = CreateRoom();
  const std::vector<Sent> sent = Deliver(kGuest, Request(RelayKind::Join, code, 22));
  ASSERT_EQ(sent.size(), 2u);
  for (const Sent& s : sent) {
    RelayMessage m;
    ASSERT_TRUE(net::DecodeRelay(s.bytes.data(), s.bytes.size(), &m));
    EXPECT_EQ(m.kind, RelayKind::Peer);
    EXPECT_EQ(m.code, code);
    const bool to_guest = s.to == kGuest;
    EXPECT_EQ(m.you, to_guest ? kGuest : kCreator);
    EXPECT_EQ(m.other_public, to_guest ? kCreator : kGuest);
    EXPECT_EQ(m.other_nonce, to_guest ? 11u : 22u);
    EXPECT_EQ(m.other_lan, (PeerAddress{0x0A000002, 7000}));
  }
  // A creator still waiting hears of its guest on its next keep-alive too.
  EXPECT_EQ(Only(Deliver(kCreator, Request(RelayKind::Stay, code, 11)), kCreator).kind, RelayKind::Peer);
  // A repeated request whose answer was lost gets the same answer, not a second room.
  EXPECT_EQ(Only(Deliver(kGuest, Request(RelayKind::Join, code, 22)), kGuest).kind, RelayKind::Peer);
  EXPECT_EQ(relay_.Rooms(), 1u);
}

TEST_F(RelayTest, ForwardsOnlyBetweenTheTwoMembers) {
  FullRoom();
  const std::vector<std::uint8_t> enet = {0x00, 0x00, 0x12, 0x34, 0x56};
  const std::vector<Sent> there = Deliver(kCreator, enet);
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there[0].to, kGuest);
  EXPECT_EQ(there[0].bytes, enet);
  const std::vector<Sent> back = Deliver(kGuest, enet);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].to, kCreator);
  // The same address on another port is someone else.
  EXPECT_TRUE(Deliver(PeerAddress{kCreator.ip, 40001}, enet).empty());
  EXPECT_TRUE(Deliver(kStranger, enet).empty());
  EXPECT_EQ(relay_.Forwarded(), 2u);
}

TEST_F(RelayTest, AWaitingCreatorsDatagramsGoNowhere) {
  CreateRoom();
  EXPECT_TRUE(Deliver(kCreator, std::vector<std::uint8_t>{1, 2, 3}).empty());
}

// Each of these, from anyone, must leave no trace: nothing sent, no room made or lost.
TEST_F(RelayTest, HostileDatagramsAreDropped) {
  const std::uint64_t code = FullRoom();
  std::vector<std::uint8_t> padded = net::EncodeRelay(Request(RelayKind::Stay, code, 11));
  padded.back() = 1;
  std::vector<std::uint8_t> wrong_version = net::EncodeRelay(Request(RelayKind::Create, 0, 5));
  wrong_version[4] = 2;
  std::vector<std::uint8_t> unknown_kind = wrong_version;
  unknown_kind[4] = net::kRelayVersion;
  unknown_kind[5] = 200;
  std::vector<std::uint8_t> short_join = net::EncodeRelay(Request(RelayKind::Join, code, 5));
  short_join.pop_back();
  std::vector<std::uint8_t> long_join = net::EncodeRelay(Request(RelayKind::Join, code, 5));
  long_join.push_back(0);
  RelayMessage answer = Request(RelayKind::Peer, code, 5);
  RelayMessage punch = Request(RelayKind::Punch, 0, 5);
  const std::vector<std::uint8_t> huge(4000, 0x11);
  struct Case {
    const char* name;
    PeerAddress from;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty from a stranger", kStranger, {}},
      {"garbage from a stranger", kStranger, {0xde, 0xad, 0xbe, 0xef, 0x00}},
      {"the magic alone", kStranger, {'K', 'N', 'R', 'L'}},
      {"a wrong version", kStranger, wrong_version},
      {"an unknown kind", kStranger, unknown_kind},
      {"padding not zero", kCreator, padded},
      {"a join cut short", kStranger, short_join},
      {"a join too long", kStranger, long_join},
      {"a relay's answer sent to the relay", kCreator, net::EncodeRelay(answer)},
      {"a punch sent to the relay", kGuest, net::EncodeRelay(punch)},
      {"a nonce of 0", kStranger, net::EncodeRelay(Request(RelayKind::Create, 0, 0))},
      {"a member's leave from elsewhere", kStranger, net::EncodeRelay(Request(RelayKind::Leave, code, 11))},
      {"a member's leave with a wrong nonce", kCreator,
       net::EncodeRelay(Request(RelayKind::Leave, code, 12))},
      {"a member's datagram too large to forward", kCreator, huge},
      {"from address 0", PeerAddress{0, 0}, net::EncodeRelay(Request(RelayKind::Create, 0, 5))},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Deliver(c.from, c.bytes).empty()) << c.name;
    EXPECT_EQ(relay_.Rooms(), 1u) << c.name;
  }
  // The room still works for its members.
  EXPECT_EQ(Deliver(kCreator, std::vector<std::uint8_t>{0, 1}).size(), 1u);
}

TEST_F(RelayTest, AForgedKeepAliveIsRefusedToItsSenderOnlyAndChangesNothing) {
  const std::uint64_t code = FullRoom();
  const RelayMessage m = Only(Deliver(kStranger, Request(RelayKind::Stay, code, 11)), kStranger);
  EXPECT_EQ(m.kind, RelayKind::Refused);
  EXPECT_EQ(m.why, RefusedWhy::NotMember);
  EXPECT_EQ(Deliver(kGuest, std::vector<std::uint8_t>{0, 1}).size(), 1u);
}

TEST_F(RelayTest, ARoomTakesOneGuestInItsLife) {
  const std::uint64_t code = FullRoom();
  EXPECT_EQ(Only(Deliver(kStranger, Request(RelayKind::Join, code, 33)), kStranger).why,
            RefusedWhy::RoomFull);
  Deliver(kGuest, Request(RelayKind::Leave, code, 22));
  EXPECT_EQ(Only(Deliver(kStranger, Request(RelayKind::Join, code, 33)), kStranger).why,
            RefusedWhy::RoomFull);
  // Nor may a creator take the guest's seat of its own room.
  const std::uint64_t other = CreateRoom(PeerAddress{0x01020304, 5}, 44);
  EXPECT_EQ(Only(Deliver(kCreator, Request(RelayKind::Join, other, 11)), kCreator).why, RefusedWhy::RoomFull);
}

TEST_F(RelayTest, WrongCodesAreLimitedPerAddressAndTheLimitRefills) {
  const std::uint64_t code = CreateRoom();
  const std::uint64_t wrong = (code + 1) & net::kRoomCodeMask;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Only(Deliver(kStranger, Request(RelayKind::Join, wrong, 33)), kStranger).why,
              RefusedWhy::Unknown);
  }
  EXPECT_EQ(Only(Deliver(kStranger, Request(RelayKind::Join, wrong, 33)), kStranger).why,
            RefusedWhy::Limited);
  // Another port of the same address is the same guesser.
  const PeerAddress same_ip{kStranger.ip, 1234};
  EXPECT_EQ(Only(Deliver(same_ip, Request(RelayKind::Join, wrong, 33)), same_ip).why, RefusedWhy::Limited);
  // Another address is not limited by it, and a right code still needs a free seat only.
  EXPECT_EQ(Only(Deliver(kGuest, Request(RelayKind::Join, wrong, 22)), kGuest).why, RefusedWhy::Unknown);
  now_ += 2000;
  EXPECT_EQ(Only(Deliver(kStranger, Request(RelayKind::Join, wrong, 33)), kStranger).why,
            RefusedWhy::Unknown);
  EXPECT_EQ(Only(Deliver(kStranger, Request(RelayKind::Join, wrong, 33)), kStranger).why,
            RefusedWhy::Limited);
}

TEST_F(RelayTest, AFloodOfRoomsFromOneAddressIsLimited) {
  int made = 0;
  for (int port = 1; port <= 20; ++port) {
    const PeerAddress from{kStranger.ip, static_cast<std::uint16_t>(port)};
    const RelayMessage m = Only(Deliver(from, Request(RelayKind::Create, 0, 100 + port)), from);
    if (m.kind == RelayKind::Waiting) ++made;
  }
  EXPECT_EQ(made, 5);
  EXPECT_EQ(relay_.Rooms(), 5u);
}

TEST_F(RelayTest, TheRelayKeepsNoMoreRoomsThanItMayAndNoMoreMemoryThanItSays) {
  const std::size_t bound = relay_.MemoryBound();
  int full = 0;
  for (std::uint32_t ip = 1; ip <= 100; ++ip) {
    const PeerAddress from{0x0B000000 + ip, 9};
    const RelayMessage m = Only(Deliver(from, Request(RelayKind::Create, 0, ip)), from);
    if (m.kind == RelayKind::Refused && m.why == RefusedWhy::Full) ++full;
  }
  EXPECT_EQ(relay_.Rooms(), 8u);
  EXPECT_EQ(full, 92);
  EXPECT_EQ(relay_.MemoryBound(), bound);
  EXPECT_LT(Relay::BytesPerRoom(), 512u);
}

TEST_F(RelayTest, ARoomWithoutAGuestExpiresAfterTenMinutes) {
  const std::uint64_t code = CreateRoom();
  for (int minute = 1; minute < 10; ++minute) {
    now_ += 60 * 1000;
    Deliver(kCreator, Request(RelayKind::Stay, code, 11));
    relay_.Expire(now_);
    ASSERT_EQ(relay_.Rooms(), 1u) << minute;
  }
  now_ += 60 * 1000;
  relay_.Expire(now_);
  EXPECT_EQ(relay_.Rooms(), 0u);
  EXPECT_EQ(Only(Deliver(kGuest, Request(RelayKind::Join, code, 22)), kGuest).why, RefusedWhy::Unknown);
}

TEST_F(RelayTest, ARoomEndsWhenBothHaveLeftOrFallenSilent) {
  std::uint64_t code = FullRoom();
  Deliver(kCreator, Request(RelayKind::Leave, code, 11));
  EXPECT_EQ(relay_.Rooms(), 1u);
  Deliver(kGuest, Request(RelayKind::Leave, code, 22));
  EXPECT_EQ(relay_.Rooms(), 0u);

  code = FullRoom();
  // A bout through the relay keeps its members heard, long past ten minutes.
  for (int s = 0; s < 20 * 60; s += 10) {
    now_ += 10 * 1000;
    Deliver(kCreator, std::vector<std::uint8_t>{0, 1});
    Deliver(kGuest, std::vector<std::uint8_t>{0, 1});
    relay_.Expire(now_);
  }
  EXPECT_EQ(relay_.Rooms(), 1u);
  now_ += 31 * 1000;
  relay_.Expire(now_);
  EXPECT_EQ(relay_.Rooms(), 0u);
  // Their addresses are free for new rooms.
  CreateRoom(kGuest, 55);
}

TEST(RelayOptions, DefaultsAndEachOption) {
  ServerOptions o;
  std::string error;
  ASSERT_TRUE(ParseServerOptions(0, nullptr, &o, &error));
  EXPECT_EQ(o.port, 7771);
  EXPECT_EQ(o.max_rooms, 10000u);
  EXPECT_FALSE(o.quiet);
  const char* args[] = {"--port", "7800", "--max-rooms=5", "--quiet", "--bind", "198.18.0.1"};
  ASSERT_TRUE(ParseServerOptions(6, args, &o, &error)) << error;
  EXPECT_EQ(o.port, 7800);
  EXPECT_EQ(o.max_rooms, 5u);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.bind, "198.18.0.1");
}

TEST(RelayOptions, BadArgumentsSayWhyInOneLine) {
  const struct {
    std::vector<const char*> args;
    const char* says;
  } cases[] = {
      {{"--port"}, "--port needs a value"},
      {{"--port", "65536"}, "--port wants a whole number 0..65535"},
      {{"--port=-1"}, "--port wants"},
      {{"--max-rooms", "0"}, "--max-rooms wants a whole number 1..1000000"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--bogus\x1b[2J"}, "unknown argument \"--bogus?[2J\""},
  };
  for (const auto& c : cases) {
    ServerOptions o;
    std::string error;
    EXPECT_FALSE(ParseServerOptions(static_cast<int>(c.args.size()), c.args.data(), &o, &error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace knl::relay
