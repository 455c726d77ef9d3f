// Where a side listens or connects, as both command lines write it.
#include "net/endpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace knl::net {
namespace {

struct Case {
  const char* text;
  bool guest;
  bool ok;
  const char* address;
  std::uint16_t port;
};

TEST(EndpointTest, HostsAndGuests) {
  const Case cases[] = {
      {"7800", false, true, "", 7800},
      {"0", false, true, "", 0},  // any free port
      {"127.0.0.1:7771", false, true, "127.0.0.1", 7771},
      {"", false, false, "", 0},
      {":", false, false, "", 0},
      {"70000", false, false, "", 0},
      {"-1", false, false, "", 0},
      {"77x", false, false, "", 0},
      {"gamebox", true, true, "gamebox", kDefaultPort},
      {"gamebox:7800", true, true, "gamebox", 7800},
      {"::1:7800", true, true, "::1", 7800},
      {"gamebox:0", true, false, "", 0},
      {"gamebox:", true, false, "", 0},
      {":7800", true, false, "", 0},
      {"", true, false, "", 0},
  };
  for (const Case& c : cases) {
    std::string address = "untouched";
    std::uint16_t port = 1;
    EXPECT_EQ(ParseEndpoint(c.text, c.guest, &address, &port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(address, c.address) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

}  // namespace
}  // namespace knl::net
