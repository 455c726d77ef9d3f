// The relay's WebSocket port on 127.0.0.1: a page (the probe's small
// WebSocket client, which can also send what no browser would) meets a UDP player
// or another page in a room, their datagrams pass both ways one message each,
// hostile messages are dropped, a closed page leaves its room, and the
// connections are bounded.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/relay_probe.h"
#include "net/datagram_link.h"
#include "net/relay_protocol.h"
#include "net/relayed_link.h"
#include "relay/options.h"
#include "relay/server.h"
#include "relay/ws_server.h"

namespace knl::relay {
namespace {

using net::PeerAddress;
using net::RefusedWhy;
using net::RelayKind;
using net::RelayMessage;
using probe::Bytes;
using probe::kWaitMs;
using probe::NowMs;
using probe::Page;
using probe::Readable;
using probe::Udp;

RelayMessage Request(RelayKind kind, std::uint64_t code, std::uint64_t nonce) {
  RelayMessage m;
  m.kind = kind;
  m.code = code;
  m.nonce = nonce;
  return m;
}

class RelayWs : public ::testing::Test {
 protected:
  void Start(std::size_t max_rooms = 100, bool behind_proxy = false, int idle_seconds = 60,
             std::size_t per_address = 64) {
    ServerOptions options;
    options.ws_idle_seconds = idle_seconds;
    options.ws_max_per_address = per_address;
    options.ws_behind_proxy = behind_proxy;
    options.port = 0;
    options.ws_port = 0;
    options.max_rooms = max_rooms;
    thread_ = std::thread([this, options] { status_ = Serve(options, &stop_, log_, &port_, &ws_port_); });
    for (int i = 0; i < 400 && (port_ == 0 || ws_port_ == 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(ws_port_.load(), 0) << log_.str();
  }
  void TearDown() override {
    stop_ = 1;
    if (thread_.joinable()) thread_.join();
    EXPECT_EQ(status_, 0);
  }
  std::uint64_t CreateRoom(Page& page, std::uint64_t nonce) {
    page.Send(Request(RelayKind::Create, 0, nonce));
    const auto waiting = page.NextRelay();
    EXPECT_TRUE(waiting && waiting->kind == RelayKind::Waiting);
    return waiting ? waiting->code : 0;
  }

  volatile std::sig_atomic_t stop_ = 0;
  std::ostringstream log_;  // written by the relay's threads under its own lock, read once they stop
  std::atomic<std::uint16_t> port_{0};
  std::atomic<std::uint16_t> ws_port_{0};
  int status_ = -1;
  std::thread thread_;
};

TEST_F(RelayWs, PageAndUdpPlayerMeetAndTheirDatagramsPassBothWays) {
  Start();
  Page page(ws_port_);
  ASSERT_TRUE(page.open());
  const std::uint64_t code = CreateRoom(page, 7);
  ASSERT_NE(code, 0u);

  Udp desktop;
  desktop.Send(port_, net::EncodeRelay(Request(RelayKind::Join, code, 9)));
  const auto told_desktop = desktop.NextRelay();
  ASSERT_TRUE(told_desktop);
  EXPECT_EQ(told_desktop->kind, RelayKind::Peer);
  EXPECT_EQ(told_desktop->other_nonce, 7u);
  // A page has no direct path: the desktop is given nothing to punch.
  EXPECT_EQ(told_desktop->other_public, PeerAddress{});
  EXPECT_EQ(told_desktop->other_lan, PeerAddress{});
  const auto told_page = page.NextRelay();
  ASSERT_TRUE(told_page);
  EXPECT_EQ(told_page->kind, RelayKind::Peer);
  EXPECT_EQ(told_page->other_nonce, 9u);
  EXPECT_EQ(told_page->other_public, (PeerAddress{0x7F000001, desktop.port()}));

  // Each datagram is one message and back, in order, byte for byte.
  for (std::uint8_t i = 0; i < 20; ++i) desktop.Send(port_, Bytes{1, i, 3});
  for (std::uint8_t i = 0; i < 20; ++i) EXPECT_EQ(page.Next(), (Bytes{1, i, 3}));
  const Bytes big(1400, 0x5A);
  page.Binary(big);
  page.Binary(Bytes{9, 8});
  EXPECT_EQ(desktop.Next(), big);
  EXPECT_EQ(desktop.Next(), (Bytes{9, 8}));
}

TEST_F(RelayWs, TwoPagesShareARoom) {
  Start();
  Page creator(ws_port_), guest(ws_port_);
  ASSERT_TRUE(creator.open() && guest.open());
  const std::uint64_t code = CreateRoom(creator, 21);
  guest.Send(Request(RelayKind::Join, code, 22));
  const auto told_guest = guest.NextRelay();
  const auto told_creator = creator.NextRelay();
  ASSERT_TRUE(told_guest && told_creator);
  EXPECT_EQ(told_guest->kind, RelayKind::Peer);
  EXPECT_EQ(told_creator->kind, RelayKind::Peer);
  EXPECT_EQ(told_guest->other_public, PeerAddress{});
  EXPECT_EQ(told_creator->other_public, PeerAddress{});

  creator.Binary(Bytes{1, 2});
  guest.Binary(Bytes{3});
  EXPECT_EQ(guest.Next(), (Bytes{1, 2}));
  EXPECT_EQ(creator.Next(), (Bytes{3}));
  // A message in fragments arrives whole.
  creator.Frame(2, Bytes{4, 5}, false);
  creator.Frame(0, Bytes{6}, true);
  EXPECT_EQ(guest.Next(), (Bytes{4, 5, 6}));
}

TEST_F(RelayWs, HostileMessagesAreDroppedAndTheConnectionGoesOn) {
  Start();
  Page creator(ws_port_), guest(ws_port_);
  ASSERT_TRUE(creator.open() && guest.open());
  const std::uint64_t code = CreateRoom(creator, 31);
  guest.Send(Request(RelayKind::Join, code, 32));
  ASSERT_TRUE(guest.NextRelay());
  ASSERT_TRUE(creator.NextRelay());

  const Bytes too_large(WsServer::kMaxMessage + 1, 0xAA);
  const Bytes half(WsServer::kMaxMessage / 2 + 8, 0xBB);
  creator.Binary(too_large);      // one frame over the bound
  creator.Frame(2, half, false);  // fragments that add up over it
  creator.Frame(0, half, true);
  creator.Frame(1, Bytes{'h', 'i'});                                         // text
  creator.Binary(Bytes{});                                                   // empty
  creator.Binary(Bytes{'K', 'N', 'R', 'L', 1});                              // the relay's magic, broken
  creator.Binary(net::EncodeRelay(Request(RelayKind::Stay, code + 1, 31)));  // another room's
  creator.Binary(Bytes{7, 7, 7});
  // Only the last arrives; the refusal of the stray Stay goes to its sender alone.
  EXPECT_EQ(guest.Next(), (Bytes{7, 7, 7}));
  const auto refused = creator.NextRelay();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, RelayKind::Refused);
  EXPECT_EQ(refused->why, RefusedWhy::NotMember);
  EXPECT_FALSE(guest.Next(200));
}

TEST_F(RelayWs, AFloodOfMessagesIsCutToTheRate) {
  Start();
  Page creator(ws_port_), guest(ws_port_);
  ASSERT_TRUE(creator.open() && guest.open());
  const std::uint64_t code = CreateRoom(creator, 41);
  guest.Send(Request(RelayKind::Join, code, 42));
  ASSERT_TRUE(guest.NextRelay());
  ASSERT_TRUE(creator.NextRelay());
  const std::uint64_t start = NowMs();
  for (int i = 0; i < 2000; ++i) creator.Binary(Bytes{1});
  creator.Binary(Bytes{2});  // a marker: may itself be cut
  int got = 0;
  while (const auto m = guest.Next(300)) {
    if (*m == Bytes{1}) ++got;
  }
  const double seconds = (NowMs() - start) / 1000.0;
  EXPECT_GT(got, 0);
  EXPECT_LE(got, WsServer::kMessageBurst + static_cast<int>(seconds * WsServer::kMessagesPerSecond) + 1);
}

TEST_F(RelayWs, APageThatClosesLeavesItsRoom) {
  Start();
  std::uint64_t code = 0;
  {
    Page page(ws_port_);
    ASSERT_TRUE(page.open());
    code = CreateRoom(page, 51);
    page.SayClose();
    EXPECT_TRUE(page.Closes());
  }
  // The room had only its creator: it is gone, not full.
  Udp desktop;
  desktop.Send(port_, net::EncodeRelay(Request(RelayKind::Join, code, 52)));
  const auto answer = desktop.NextRelay();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, RelayKind::Refused);
  EXPECT_EQ(answer->why, RefusedWhy::Unknown);
}

// A side of a room that reaches the other through the relay only: its room
// and its link on one socket, the page's or the desktop's.
struct Side final : net::DatagramLink::Output {
  Side(std::function<void(const Bytes&)> send, bool create, std::uint64_t code, std::uint64_t nonce)
      : send(std::move(send)), relayed(*this, create, code, nonce, "127.0.0.1"), link(relayed.Link()) {
    relayed.Start(NowMs());
  }
  void SendDatagram(const std::uint8_t* data, std::size_t size) override { send(Bytes(data, data + size)); }
  void Take(const Bytes& d) { relayed.Receive(NowMs(), d.data(), d.size()); }
  void Tick() {
    relayed.Tick(NowMs());
    net::DatagramLink::Event e;
    while (link.Next(&e)) {
      if (e.kind == net::DatagramLink::Event::Kind::Message) got.push_back(e.bytes);
      if (e.kind == net::DatagramLink::Event::Kind::Closed) closed_with = static_cast<int>(e.reason);
    }
  }
  std::function<void(const Bytes&)> send;
  net::RelayedLink relayed;
  net::DatagramLink& link;
  std::vector<Bytes> got;
  int closed_with = -1;
};

// The page creates, the desktop joins by code; both speak the game's own link
// through the relay, one WebSocket message or UDP datagram per datagram.
TEST_F(RelayWs, APageAndADesktopTalkOverTheGamesOwnLinkThroughTheRelay) {
  Start();
  Page socket(ws_port_);
  ASSERT_TRUE(socket.open());
  Udp udp;
  Side page([&](const Bytes& d) { socket.Binary(d); }, true, 0, 7);
  const auto run = [&](Side* desktop, const std::function<bool()>& done) {
    for (const std::uint64_t end = NowMs() + 5000; NowMs() < end && !done();) {
      if (const auto d = socket.Next(2)) page.Take(*d);
      if (desktop) {
        if (const auto d = udp.Next(2)) desktop->Take(*d);
        desktop->Tick();
      }
      page.Tick();
    }
  };
  run(nullptr, [&] { return page.relayed.Code() != 0; });
  ASSERT_EQ(page.relayed.state(), net::RelayedLink::State::Meeting);
  Side desktop([&](const Bytes& d) { udp.Send(port_, d); }, false, page.relayed.Code(), 9);
  run(&desktop, [&] { return page.link.Connected() && desktop.link.Connected(); });
  ASSERT_TRUE(page.link.Connected() && desktop.link.Connected());

  std::vector<Bytes> want;
  for (std::uint8_t i = 0; i < 20; ++i) {
    want.push_back(Bytes{'r', i});
    page.link.Send(NowMs(), want.back(), true);
    desktop.link.Send(NowMs(), want.back(), true);
  }
  run(&desktop, [&] { return page.got.size() == 20 && desktop.got.size() == 20; });
  EXPECT_EQ(page.got, want);
  EXPECT_EQ(desktop.got, want);
  // The host's goodbye reaches the guest with its reason.
  page.link.Close(NowMs(), 1);
  run(&desktop, [&] { return desktop.closed_with >= 0; });
  EXPECT_EQ(desktop.closed_with, 1);
}

TEST_F(RelayWs, ConnectionsAreBounded) {
  Start(1);  // two members at most: two connections
  Page first(ws_port_), second(ws_port_);
  ASSERT_TRUE(first.open() && second.open());
  CreateRoom(first, 61);
  Page third(ws_port_);
  EXPECT_TRUE(third.Closes());
  // Those already in are served as before.
  second.Send(Request(RelayKind::Create, 0, 62));
  const auto full = second.NextRelay();
  ASSERT_TRUE(full);
  EXPECT_EQ(full->why, RefusedWhy::Full);
}

TEST_F(RelayWs, OneAddressHoldsABoundedShareOfTheConnections) {
  Start(100, false, 60, 2);
  Page first(ws_port_), second(ws_port_);
  ASSERT_TRUE(first.open() && second.open());
  CreateRoom(first, 71);
  Page third(ws_port_);
  EXPECT_TRUE(third.Closes());
  // A place that comes free is taken again.
  second.SayClose();
  EXPECT_TRUE(second.Closes());
  Page fourth(ws_port_);
  ASSERT_TRUE(fourth.open());
  CreateRoom(fourth, 72);
}

TEST_F(RelayWs, ASilentConnectionIsClosedAndATalkingOneKept) {
  Start(100, false, 1);
  Page silent(ws_port_), talking(ws_port_);
  ASSERT_TRUE(silent.open() && talking.open());
  const std::uint64_t code = CreateRoom(talking, 81);
  const std::uint64_t end = NowMs() + 2500;
  while (NowMs() < end) {
    talking.Send(Request(RelayKind::Stay, code, 81));
    EXPECT_TRUE(talking.NextRelay());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the pace of a waiting page
  }
  EXPECT_TRUE(silent.Closes(100));
  talking.Send(Request(RelayKind::Stay, code, 81));
  EXPECT_TRUE(talking.NextRelay());
}

TEST_F(RelayWs, APlainHttpRequestIsTurnedAway) {
  Start();
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(ws_port_);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n" + std::string(64, '\xff') + "\r\n\r\n";
  (void)!send(fd, get.data(), get.size(), MSG_NOSIGNAL);
  char buffer[512] = {};
  const bool answered = Readable(fd, NowMs() + kWaitMs) && recv(fd, buffer, sizeof buffer - 1, 0) >= 0;
  close(fd);
  EXPECT_TRUE(answered);
  EXPECT_EQ(std::string(buffer).rfind("HTTP/1.1 404", 0), 0u) << buffer;
  Page page(ws_port_);
  EXPECT_TRUE(page.open());
}

// New rooms are limited per address: a page's is its own, or behind a proxy
// the one the proxy names, and a header is believed only with the option.
TEST_F(RelayWs, RateLimitsKeyOnThePagesAddress) {
  for (const bool behind_proxy : {false, true}) {
    SCOPED_TRACE(behind_proxy ? "behind a proxy" : "facing the pages");
    stop_ = 0;
    port_ = ws_port_ = 0;
    Start(100, behind_proxy);
    const auto creates = [this](const std::string& forwarded, int times) {
      Page page(ws_port_, "X-Forwarded-For: " + forwarded + "\r\n");
      EXPECT_TRUE(page.open());
      int refused = 0;
      for (int i = 0; i < times; ++i) {
        page.Send(Request(RelayKind::Create, 0, 100 + static_cast<std::uint64_t>(i)));
        const auto m = page.NextRelay();
        refused += m && m->kind == RelayKind::Refused && m->why == RefusedWhy::Limited;
      }
      return refused;
    };
    EXPECT_EQ(creates("203.0.113.9, 198.51.100.1", 6), 1);  // five at once, then the limit
    // Another address behind the proxy has its own limit; facing the pages, the header is no one's.
    EXPECT_EQ(creates("198.51.100.2", 1), behind_proxy ? 0 : 1);
    TearDown();
  }
}

TEST(RelayWsOptions, PortDefaultsAndErrors) {
  ServerOptions o;
  std::string error;
  ASSERT_TRUE(ParseServerOptions(0, nullptr, &o, &error));
  EXPECT_EQ(o.ws_port, 7772);
  EXPECT_FALSE(o.ws_behind_proxy);
  const char* args[] = {"--ws-port", "9000", "--ws-behind-proxy", "--ws-bind=127.0.0.1"};
  ASSERT_TRUE(ParseServerOptions(4, args, &o, &error)) << error;
  EXPECT_EQ(o.ws_port, 9000);
  EXPECT_EQ(o.ws_bind, "127.0.0.1");
  EXPECT_TRUE(o.ws_behind_proxy);
  const char* off[] = {"--no-ws"};
  ASSERT_TRUE(ParseServerOptions(1, off, &o, &error));
  EXPECT_EQ(o.ws_port, -1);
  const char* bad[] = {"--ws-port", "70000"};
  EXPECT_FALSE(ParseServerOptions(2, bad, &o, &error));
  EXPECT_NE(error.find("--ws-port wants a whole number 0..65535"), std::string::npos) << error;
}

TEST(RelayWsOptions, ABusyPortIsOneLineAndExitTwo) {
  Udp dummy;
  ServerOptions first;
  first.port = 0;
  first.ws_port = 0;
  volatile std::sig_atomic_t stop = 0;
  std::ostringstream log1, log2;
  std::atomic<std::uint16_t> port{0}, ws_port{0};
  std::thread t([&] { Serve(first, &stop, log1, &port, &ws_port); });
  for (int i = 0; i < 400 && ws_port == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_NE(ws_port.load(), 0);
  ServerOptions second = first;
  second.ws_port = ws_port;
  volatile std::sig_atomic_t no_stop = 1;
  EXPECT_EQ(Serve(second, &no_stop, log2), 2);
  EXPECT_NE(log2.str().find("WebSocket port " + std::to_string(ws_port) + " cannot be opened"),
            std::string::npos)
      << log2.str();
  stop = 1;
  t.join();
}

}  // namespace
}  // namespace knl::relay
