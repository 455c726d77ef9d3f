// Two links in one process over 127.0.0.1. A side that answers late, as a
// starved process on a busy machine does, must still get every input
// message: the inputs are the only keep-alive, so losing them all looks like
// silence and ends the session. Every loop is bounded in count and time.
#include "net/link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace knl::net {
namespace {

// Reads whatever has arrived; counts the messages.
int Drain(Link& link, int wait_ms) {
  int messages = 0;
  LinkEvent e;
  for (bool got = link.Poll(wait_ms, &e); got; got = link.Poll(0, &e)) {
    if (e.kind == LinkEvent::Kind::Message) ++messages;
  }
  return messages;
}

struct LinkPair {
  LinkPair() {
    std::string error;
    EXPECT_TRUE(host.Listen("127.0.0.1", 0, &error)) << error;
    EXPECT_TRUE(guest.Connect("127.0.0.1", host.Port(), &error)) << error;
    for (int i = 0; i < 200 && !(host.Connected() && guest.Connected()); ++i) {
      Drain(host, 5);
      Drain(guest, 5);
    }
    EXPECT_TRUE(host.Connected() && guest.Connected());
  }
  Link host;
  Link guest;
};

TEST(Link, ASideThatAnswersLateStillGetsEveryInput) {
  LinkPair pair;
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  // The guest answers each reliable message some 20 ms late, over and over:
  // the host sees its round trip grow well past the first one.
  for (int i = 0; i < 30; ++i) {
    pair.host.Send(bytes, true);
    Drain(pair.host, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Drain(pair.guest, 0);
    Drain(pair.host, 2);
  }
  constexpr int kInputs = 20;
  int arrived = 0;
  for (int i = 0; i < kInputs; ++i) {
    pair.host.Send(bytes, false);
    Drain(pair.host, 0);
    arrived += Drain(pair.guest, 2);
  }
  for (int i = 0; i < 20 && arrived < kInputs; ++i) arrived += Drain(pair.guest, 5);
  EXPECT_EQ(arrived, kInputs);
}

}  // namespace
}  // namespace knl::net
