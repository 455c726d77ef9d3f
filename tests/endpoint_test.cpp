// Where a side listens or connects, as both command lines write it.
#include "net/endpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace knl::net {
namespace {

struct Case {
  const char* text;
  bool guest;
  const char* address;  // null: refused, with `reason` part of the message
  std::uint16_t port;
  const char* reason;
};

constexpr const char* kIpv6 = "is an IPv6 address; online play runs over IPv4 only";

TEST(EndpointTest, HostsAndGuests) {
  const Case cases[] = {
      {"7800", false, "", 7800, ""},
      {"0", false, "", 0, ""},  // any free port
      {"127.0.0.1:7771", false, "127.0.0.1", 7771, ""},
      {":7800", false, "", 7800, ""},  // every address
      {"", false, nullptr, 0, "--host wants PORT or ADDRESS:PORT, not \"\""},
      {":", false, nullptr, 0, "--host wants PORT or ADDRESS:PORT, not \":\""},
      {"70000", false, nullptr, 0, "--host wants"},
      {"-1", false, nullptr, 0, "--host wants"},
      {"77x", false, nullptr, 0, "--host wants"},
      {"7\x01", false, nullptr, 0, "not \"7\\x01\""},
      {"[::]:7770", false, nullptr, 0, kIpv6},
      {"::1", false, nullptr, 0, kIpv6},
      {"gamebox", true, "gamebox", kDefaultPort, ""},
      {"gamebox:7800", true, "gamebox", 7800, ""},
      {"10.0.0.2:7801", true, "10.0.0.2", 7801, ""},
      {"gamebox:0", true, nullptr, 0, "--join wants HOST or HOST:PORT, not \"gamebox:0\""},
      {"gamebox:", true, nullptr, 0, "--join wants"},
      {":7800", true, nullptr, 0, "--join wants"},
      {"", true, nullptr, 0, "--join wants"},
      {"::1", true, nullptr, 0, "--join: \"::1\" is an IPv6 address"},
      {"::1:7800", true, nullptr, 0, kIpv6},
      {"[::1]:7770", true, nullptr, 0, kIpv6},
      {"[::1]", true, nullptr, 0, kIpv6},
      {"[fe80::1%eth0]:7770", true, nullptr, 0, kIpv6},
  };
  for (const Case& c : cases) {
    std::string address = "untouched";
    std::uint16_t port = 1;
    std::string error;
    EXPECT_EQ(ParseEndpoint(c.text, c.guest, &address, &port, &error), c.address != nullptr) << c.text;
    if (c.address) {
      EXPECT_EQ(address, c.address) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    } else {
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << c.text;
      EXPECT_EQ(address, "untouched") << c.text;
    }
  }
}

}  // namespace
}  // namespace knl::net
