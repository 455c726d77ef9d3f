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
    c.max_watchers = 24;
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

  // The creator's spectators' port registers for the room, with the creator's nonce.
  static RelayMessage FeedRequest(std::uint64_t code, std::uint64_t nonce = 77, std::uint64_t creator = 11) {
    RelayMessage m = Request(RelayKind::Feed, code, nonce);
    m.other_nonce = creator;
    m.lan = kFeedLan;
    return m;
  }
  std::uint64_t RoomWithFeed() {
    const std::uint64_t code = CreateRoom();
    EXPECT_EQ(Only(Deliver(kFeed, FeedRequest(code)), kFeed).kind, RelayKind::Waiting);
    return code;
  }
  static PeerAddress Watcher(int i) { return PeerAddress{0xC6140000u + static_cast<std::uint32_t>(i), 6000}; }
  // Whether the relay introduced a spectator: its answer and the feed's news.
  bool Introduced(const PeerAddress& from, std::uint64_t code, std::uint64_t nonce,
                  const PeerAddress& feed = kFeed) {
    const std::vector<Sent> sent = Deliver(from, Request(RelayKind::Watch, code, nonce));
    return sent.size() == 2 && sent[0].to == from && sent[1].to == feed;
  }

  static constexpr PeerAddress kFeed{0xC6120001, 40100};  // the creator's machine, another port
  static constexpr PeerAddress kFeedLan{0x0A000002, 7001};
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
  for (int kind = 1; kind <= 14; ++kind) {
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

// The exact bytes of each message the game and the relay exchange: a change
// here changes the wire format, on purpose.
TEST(RelayProtocol, EachMessageHasItsExactBytes) {
  const auto hex = [](const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
      static const char* digits = "0123456789abcdef";
      text += digits[b >> 4];
      text += digits[b & 15];
    }
    // Padding is left out: the size is checked on its own.
    while (text.size() > 12 && text.compare(text.size() - 2, 2, "00") == 0) text.resize(text.size() - 2);
    return text;
  };
  RelayMessage m;
  m.code = 0x12345678AB;
  m.nonce = 0x1122334455667788ull;
  m.other_nonce = 0x99AABBCCDDEEFF01ull;
  m.lan = PeerAddress{0x0A000002, 7000};
  m.other_public = kGuest;
  m.other_lan = PeerAddress{0x0A000003, 1};
  m.you = kCreator;
  m.why = RefusedWhy::Watchers;
  const struct {
    RelayKind kind;
    std::size_t size;
    const char* bytes;
  } cases[] = {
      {RelayKind::Create, 48, "4b4e524c010111223344556677880a0000021b58"},
      {RelayKind::Join, 48, "4b4e524c010212345678ab11223344556677880a0000021b58"},
      {RelayKind::Stay, 48, "4b4e524c010312345678ab1122334455667788"},
      {RelayKind::Leave, 48, "4b4e524c010412345678ab1122334455667788"},
      {RelayKind::Waiting, 11, "4b4e524c010512345678ab"},
      {RelayKind::Peer, 37, "4b4e524c010612345678ab99aabbccddeeff01c6130002c3500a0000030001c61200019c40"},
      {RelayKind::Refused, 12, "4b4e524c010712345678ab06"},
      {RelayKind::Punch, 48, "4b4e524c0108112233445566778899aabbccddeeff01"},
      {RelayKind::PunchAck, 48, "4b4e524c0109112233445566778899aabbccddeeff01"},
      {RelayKind::Feed, 48, "4b4e524c010a12345678ab112233445566778899aabbccddeeff010a0000021b58"},
      {RelayKind::Watch, 48, "4b4e524c010b12345678ab11223344556677880a0000021b58"},
      {RelayKind::Carry, 48, "4b4e524c010c12345678ab1122334455667788"},
      {RelayKind::Carrier, 19, "4b4e524c010d12345678ab99aabbccddeeff01"},
      {RelayKind::Carrying, 48, "4b4e524c010e12345678ab112233445566778899aabbccddeeff01"},
  };
  for (const auto& c : cases) {
    m.kind = c.kind;
    const std::vector<std::uint8_t> bytes = net::EncodeRelay(m);
    EXPECT_EQ(bytes.size(), c.size) << static_cast<int>(c.kind);
    EXPECT_EQ(hex(bytes), c.bytes) << static_cast<int>(c.kind);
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

TEST_F(RelayTest, ASpectatorAndTheFeedLearnEachOthersAddresses) {
  const std::uint64_t code = RoomWithFeed();
  const PeerAddress watcher = Watcher(1);
  const std::vector<Sent> sent = Deliver(watcher, Request(RelayKind::Watch, code, 33));
  ASSERT_EQ(sent.size(), 2u);
  RelayMessage to_watcher, to_feed;
  ASSERT_EQ(sent[0].to, watcher);
  ASSERT_EQ(sent[1].to, kFeed);
  ASSERT_TRUE(net::DecodeRelay(sent[0].bytes.data(), sent[0].bytes.size(), &to_watcher));
  ASSERT_TRUE(net::DecodeRelay(sent[1].bytes.data(), sent[1].bytes.size(), &to_feed));
  // What goes back to the sender is no larger than its request.
  EXPECT_LE(sent[0].bytes.size(), net::kRelayRequestSize);
  EXPECT_EQ(to_watcher.kind, RelayKind::Peer);
  EXPECT_EQ(to_watcher.other_public, kFeed);
  EXPECT_EQ(to_watcher.other_lan, kFeedLan);
  EXPECT_EQ(to_watcher.other_nonce, 77u);
  EXPECT_EQ(to_watcher.you, watcher);
  EXPECT_EQ(to_feed.kind, RelayKind::Peer);
  EXPECT_EQ(to_feed.other_public, watcher);
  EXPECT_EQ(to_feed.other_lan, (PeerAddress{0x0A000002, 7000}));
  EXPECT_EQ(to_feed.other_nonce, 33u);
  EXPECT_EQ(to_feed.you, kFeed);
  // A repeated request whose answers were lost: both are told again, no second place taken.
  EXPECT_TRUE(Introduced(watcher, code, 33));
  // The feed's keep-alive is answered; a spectator's is not (its socket is ENet's by then).
  EXPECT_EQ(Only(Deliver(kFeed, Request(RelayKind::Stay, code, 77)), kFeed).kind, RelayKind::Waiting);
  EXPECT_TRUE(Deliver(watcher, Request(RelayKind::Stay, code, 33)).empty());
  // Nothing of a spectator's is forwarded, to the feed or the players.
  EXPECT_TRUE(Deliver(watcher, std::vector<std::uint8_t>{0, 1, 2}).empty());
  EXPECT_EQ(relay_.Forwarded(), 0u);
}

TEST_F(RelayTest, OnlyTheCreatorRegistersTheFeedAndOnlyBeforeItsGuestCame) {
  const std::uint64_t code = CreateRoom();
  const PeerAddress elsewhere{0x01020304, 9};
  const struct {
    const char* name;
    PeerAddress from;
    RelayMessage m;
  } refused[] = {
      {"a wrong creator's nonce", kFeed, FeedRequest(code, 77, 12)},
      {"an unknown code", kFeed, FeedRequest((code + 1) & net::kRoomCodeMask)},
      {"a page", PeerAddress{0x00000005, 1}, FeedRequest(code)},
  };
  for (const auto& c : refused) {
    const RelayMessage m = Only(Deliver(c.from, c.m), c.from);
    EXPECT_EQ(m.kind, RelayKind::Refused) << c.name;
    EXPECT_EQ(m.why, RefusedWhy::NotMember) << c.name;
  }
  EXPECT_EQ(Only(Deliver(kFeed, FeedRequest(code)), kFeed).kind, RelayKind::Waiting);
  // The feed is taken: another with the same proof, or the feed's own address with another nonce, is not.
  EXPECT_EQ(Only(Deliver(elsewhere, FeedRequest(code, 78)), elsewhere).why, RefusedWhy::NotMember);
  EXPECT_EQ(Only(Deliver(kFeed, FeedRequest(code, 78)), kFeed).why, RefusedWhy::NotMember);
  EXPECT_EQ(Only(Deliver(kFeed, FeedRequest(code)), kFeed).kind, RelayKind::Waiting);
  // The guest hears the creator's nonce: from then on no feed registers.
  const std::uint64_t other = CreateRoom(elsewhere, 44);
  Deliver(kGuest, Request(RelayKind::Join, other, 22));
  EXPECT_EQ(Only(Deliver(kGuest, FeedRequest(other, 79, 44)), kGuest).why, RefusedWhy::NotMember);
  // Spectators of a room without a feed are told to wait, and ask again on their own.
  EXPECT_EQ(Only(Deliver(Watcher(1), Request(RelayKind::Watch, other, 33)), Watcher(1)).kind,
            RelayKind::Waiting);
}

TEST_F(RelayTest, HostileSpectatorDatagramsChangeNothing) {
  const std::uint64_t code = RoomWithFeed();
  ASSERT_TRUE(Introduced(Watcher(1), code, 33));
  RelayMessage zero_watch = Request(RelayKind::Watch, code, 0);
  RelayMessage zero_feed = FeedRequest(code, 0);
  const struct {
    const char* name;
    PeerAddress from;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"a watch with a nonce of 0", Watcher(2), net::EncodeRelay(zero_watch)},
      {"a feed with a nonce of 0", Watcher(2), net::EncodeRelay(zero_feed)},
      {"a page's watch", PeerAddress{0x00000007, 1}, net::EncodeRelay(Request(RelayKind::Watch, code, 34))},
      {"a spectator's leave with a wrong nonce", Watcher(1),
       net::EncodeRelay(Request(RelayKind::Leave, code, 34))},
      {"a spectator's leave from elsewhere", Watcher(2),
       net::EncodeRelay(Request(RelayKind::Leave, code, 33))},
      {"the feed's leave with a wrong nonce", kFeed, net::EncodeRelay(Request(RelayKind::Leave, code, 78))},
      {"a spectator's datagram", Watcher(1), {0, 1, 2, 3}},
      {"the feed's datagram", kFeed, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_TRUE(Deliver(c.from, c.bytes).empty()) << c.name;
  // A stranger's keep-alive claiming a spectator's nonce is refused to it alone.
  EXPECT_EQ(Only(Deliver(Watcher(2), Request(RelayKind::Stay, code, 33)), Watcher(2)).why,
            RefusedWhy::NotMember);
  // The spectator and the feed still stand: the repeat tells both again.
  EXPECT_TRUE(Introduced(Watcher(1), code, 33));
}

TEST_F(RelayTest, ARoomTakesAsManySpectatorsAsTheFeedAndTheRelayAsManyAsItMay) {
  const std::uint64_t code = RoomWithFeed();
  for (int i = 0; i < net::kRelayWatchersPerRoom; ++i)
    ASSERT_TRUE(Introduced(Watcher(i), code, 100 + i)) << i;
  const PeerAddress late = Watcher(99);
  EXPECT_EQ(Only(Deliver(late, Request(RelayKind::Watch, code, 199)), late).why, RefusedWhy::Watchers);
  // One leaves: the late one gets its place.
  Deliver(Watcher(0), Request(RelayKind::Leave, code, 100));
  EXPECT_TRUE(Introduced(late, code, 199));
  EXPECT_EQ(Only(Deliver(Watcher(0), Request(RelayKind::Watch, code, 100)), Watcher(0)).why,
            RefusedWhy::Watchers);
  // Spectators that fall silent give their places up; one that keeps talking keeps it.
  for (int s = 0; s < 3; ++s) {
    now_ += 4000;
    Deliver(late, Request(RelayKind::Stay, code, 199));
    relay_.Expire(now_);
  }
  EXPECT_TRUE(Introduced(Watcher(0), code, 100));
  EXPECT_TRUE(Introduced(Watcher(50), code, 150));
  EXPECT_TRUE(Introduced(late, code, 199));
  // The relay's own bound over every room: 24 here, 3 of them taken.
  std::uint64_t others[2];
  for (int r = 0; r < 2; ++r) {
    const PeerAddress creator{0x01020300u + static_cast<std::uint32_t>(r), 9};
    others[r] = CreateRoom(creator, 44 + r);
    const PeerAddress feed{creator.ip, 10};
    ASSERT_EQ(Only(Deliver(feed, FeedRequest(others[r], 88, 44 + r)), feed).kind, RelayKind::Waiting);
  }
  for (int i = 200; i < 216; ++i)
    ASSERT_TRUE(Introduced(Watcher(i), others[0], i, PeerAddress{0x01020300u, 10})) << i;
  int in = 0, full = 0;
  for (int i = 300; i < 310; ++i) {
    const std::vector<Sent> sent = Deliver(Watcher(i), Request(RelayKind::Watch, others[1], i));
    RelayMessage m;
    if (sent.size() == 2) ++in;
    if (sent.size() == 1 && net::DecodeRelay(sent[0].bytes.data(), sent[0].bytes.size(), &m) &&
        m.why == RefusedWhy::Full)
      ++full;
  }
  EXPECT_EQ(in, 5);
  EXPECT_EQ(full, 5);
}

TEST_F(RelayTest, NewSpectatorsAreLimitedPerAddressAndWrongCodesAsJoins) {
  const std::uint64_t code = RoomWithFeed();
  const std::uint64_t wrong = (code + 1) & net::kRoomCodeMask;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Only(Deliver(kStranger, Request(RelayKind::Watch, wrong, 33)), kStranger).why,
              RefusedWhy::Unknown);
  }
  EXPECT_EQ(Only(Deliver(kStranger, Request(RelayKind::Watch, wrong, 33)), kStranger).why,
            RefusedWhy::Limited);
  EXPECT_EQ(Only(Deliver(kStranger, Request(RelayKind::Join, wrong, 33)), kStranger).why,
            RefusedWhy::Limited);
  // Sixteen friends behind one router come in at once; more new ones only as the limit refills.
  int introduced = 0;
  for (int port = 1; port <= 20; ++port) {
    const PeerAddress from{kGuest.ip, static_cast<std::uint16_t>(port)};
    if (Introduced(from, code, 300 + port)) ++introduced;
    Deliver(from, Request(RelayKind::Leave, code, 300 + port));
  }
  EXPECT_EQ(introduced, 16);
}

TEST_F(RelayTest, TheFeedKeepsARoomWhoseBoutWentDirect) {
  const std::uint64_t code = RoomWithFeed();
  Deliver(kGuest, Request(RelayKind::Join, code, 22));
  Deliver(kCreator, Request(RelayKind::Leave, code, 11));
  Deliver(kGuest, Request(RelayKind::Leave, code, 22));
  ASSERT_EQ(relay_.Rooms(), 1u);
  EXPECT_EQ(Only(Deliver(kStranger, Request(RelayKind::Join, code, 33)), kStranger).why,
            RefusedWhy::RoomFull);
  EXPECT_TRUE(Introduced(Watcher(1), code, 33));
  // Its keep-alives keep the room past the players' silence; its leave ends it.
  for (int s = 0; s < 60; s += 10) {
    now_ += 10 * 1000;
    Deliver(kFeed, Request(RelayKind::Stay, code, 77));
    relay_.Expire(now_);
  }
  ASSERT_EQ(relay_.Rooms(), 1u);
  Deliver(kFeed, Request(RelayKind::Leave, code, 77));
  EXPECT_EQ(relay_.Rooms(), 0u);
  EXPECT_EQ(Only(Deliver(Watcher(2), Request(RelayKind::Watch, code, 34)), Watcher(2)).why,
            RefusedWhy::Unknown);

  // A silent feed is let go like a silent member.
  const std::uint64_t again = CreateRoom(kCreator, 12);
  Deliver(kFeed, FeedRequest(again, 78, 12));
  Deliver(kGuest, Request(RelayKind::Join, again, 23));
  Deliver(kCreator, Request(RelayKind::Leave, again, 12));
  Deliver(kGuest, Request(RelayKind::Leave, again, 23));
  now_ += 31 * 1000;
  relay_.Expire(now_);
  EXPECT_EQ(relay_.Rooms(), 0u);
}

TEST_F(RelayTest, ASpectatorWithoutAPathIsCarriedFromASocketOfTheFeedsAlone) {
  const std::uint64_t code = RoomWithFeed();
  const PeerAddress watcher = Watcher(1);
  ASSERT_TRUE(Introduced(watcher, code, 33));
  // Asked to carry it, the relay asks the feed for a socket for this spectator.
  RelayMessage m = Only(Deliver(watcher, Request(RelayKind::Carry, code, 33)), kFeed);
  EXPECT_EQ(m.kind, RelayKind::Carrier);
  EXPECT_EQ(m.other_nonce, 33u);
  const PeerAddress carrier{kFeed.ip, 40200};
  RelayMessage carrying = Request(RelayKind::Carrying, code, 77);
  carrying.other_nonce = 33;
  const struct {
    const char* name;
    PeerAddress from;
    RelayMessage m;
  } refused[] = {
      {"from another machine", PeerAddress{0x01020304, 40200}, carrying},
      {"without the feed's nonce", carrier,
       [&] {
         RelayMessage bad = carrying;
         bad.nonce = 78;
         return bad;
       }()},
      {"for a spectator who did not ask", carrier,
       [&] {
         RelayMessage bad = carrying;
         bad.other_nonce = 34;
         return bad;
       }()},
      {"from the feed's own socket", kFeed, carrying},
      {"from a player's socket", kCreator, carrying},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Only(Deliver(c.from, c.m), c.from).why, RefusedWhy::NotMember) << c.name;
  }
  // Nobody's datagrams go to the spectator yet.
  EXPECT_TRUE(Deliver(watcher, std::vector<std::uint8_t>{0, 1}).empty());
  // The feed's socket registers: it hears so, and the spectator hears to connect to the relay itself.
  const std::vector<Sent> sent = Deliver(carrier, carrying);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].to, carrier);
  EXPECT_EQ(sent[1].to, watcher);
  RelayMessage go;
  ASSERT_TRUE(net::DecodeRelay(sent[1].bytes.data(), sent[1].bytes.size(), &go));
  EXPECT_EQ(go.kind, RelayKind::Peer);
  EXPECT_EQ(go.other_nonce, 77u);
  EXPECT_EQ(go.other_public, PeerAddress{});
  // A second socket for the same spectator is refused; a repeated request is answered again.
  EXPECT_EQ(Only(Deliver(PeerAddress{kFeed.ip, 40201}, carrying), PeerAddress{kFeed.ip, 40201}).why,
            RefusedWhy::NotMember);
  EXPECT_EQ(Only(Deliver(watcher, Request(RelayKind::Carry, code, 33)), watcher).kind, RelayKind::Peer);
  // The relay forwards between the two, each way, and nobody else's.
  const std::vector<std::uint8_t> enet = {0x00, 0x00, 0x12};
  const std::vector<Sent> there = Deliver(watcher, enet);
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there[0].to, carrier);
  const std::vector<Sent> back = Deliver(carrier, enet);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].to, watcher);
  EXPECT_TRUE(Deliver(Watcher(2), enet).empty());
  EXPECT_TRUE(Deliver(kFeed, enet).empty());
  // The spectator's leave ends the carrying.
  Deliver(watcher, Request(RelayKind::Leave, code, 33));
  EXPECT_TRUE(Deliver(carrier, enet).empty());
  EXPECT_TRUE(Deliver(watcher, enet).empty());
}

TEST_F(RelayTest, OnlyAnIntroducedSpectatorIsCarriedAndItsCarrierEndsWithIt) {
  const std::uint64_t code = RoomWithFeed();
  // A stranger, or a wrong nonce: refused to the sender alone, the feed never asked.
  EXPECT_EQ(Only(Deliver(Watcher(1), Request(RelayKind::Carry, code, 33)), Watcher(1)).why,
            RefusedWhy::NotMember);
  ASSERT_TRUE(Introduced(Watcher(1), code, 33));
  EXPECT_EQ(Only(Deliver(Watcher(1), Request(RelayKind::Carry, code, 34)), Watcher(1)).why,
            RefusedWhy::NotMember);
  Only(Deliver(Watcher(1), Request(RelayKind::Carry, code, 33)), kFeed);
  RelayMessage carrying = Request(RelayKind::Carrying, code, 77);
  carrying.other_nonce = 33;
  const PeerAddress carrier{kFeed.ip, 40200};
  ASSERT_EQ(Deliver(carrier, carrying).size(), 2u);
  // Its traffic keeps it; silence ends it, and the carrier's socket is nobody's any more.
  for (int s = 0; s < 3; ++s) {
    now_ += 5000;
    Deliver(carrier, std::vector<std::uint8_t>{0, 1});
    relay_.Expire(now_);
  }
  EXPECT_EQ(Deliver(carrier, std::vector<std::uint8_t>{0, 1}).size(), 1u);
  now_ += 11000;
  relay_.Expire(now_);
  EXPECT_TRUE(Deliver(carrier, std::vector<std::uint8_t>{0, 1}).empty());
  // So is every carrier of a room that ends.
  ASSERT_TRUE(Introduced(Watcher(2), code, 35));
  Only(Deliver(Watcher(2), Request(RelayKind::Carry, code, 35)), kFeed);
  carrying.other_nonce = 35;
  ASSERT_EQ(Deliver(carrier, carrying).size(), 2u);
  Deliver(kCreator, Request(RelayKind::Leave, code, 11));
  EXPECT_EQ(relay_.Rooms(), 0u);
  EXPECT_TRUE(Deliver(carrier, std::vector<std::uint8_t>{0, 1}).empty());
  EXPECT_TRUE(Deliver(Watcher(2), std::vector<std::uint8_t>{0, 1}).empty());
}

TEST_F(RelayTest, ACreatorLeavingBeforeItsGuestEndsTheRoomFeedAndAll) {
  const std::uint64_t code = RoomWithFeed();
  ASSERT_TRUE(Introduced(Watcher(1), code, 33));
  Deliver(kCreator, Request(RelayKind::Leave, code, 11));
  EXPECT_EQ(relay_.Rooms(), 0u);
  EXPECT_EQ(Only(Deliver(kFeed, Request(RelayKind::Stay, code, 77)), kFeed).why, RefusedWhy::NotMember);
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
