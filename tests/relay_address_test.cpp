// The page's relay: its address's `relay` parameter or the port beside it,
// and every address that is not a WebSocket one refused in one line.
#include "web/relay_address.h"

#include <gtest/gtest.h>

namespace knl::web {
namespace {

TEST(RelayAddress, ByDefaultBesideThePage) {
  const struct {
    const char* protocol;
    const char* host;
    const char* url;
  } cases[] = {
      {"http:", "example.org", "ws://example.org:7772"},
      {"http:", "127.0.0.1", "ws://127.0.0.1:7772"},
      {"https:", "example.org", "wss://example.org/relay"},
      {"file:", "", "ws://127.0.0.1:7772"},
  };
  for (const auto& c : cases) {
    std::string url, error;
    ASSERT_TRUE(RelayAddress(c.protocol, c.host, {}, &url, &error)) << error;
    EXPECT_EQ(url, c.url) << c.protocol << c.host;
  }
}

TEST(RelayAddress, TheParameterNamesIt) {
  for (const char* given :
       {"ws://127.0.0.1:7772", "ws://relay.example.org:9000", "wss://example.org/relay", "ws://[::1]:7772"}) {
    std::string url, error;
    ASSERT_TRUE(RelayAddress("http:", "example.org", {{"seed", "3"}, {"relay", given}}, &url, &error))
        << error;
    EXPECT_EQ(url, given);
  }
}

TEST(RelayAddress, WhatIsNoRelaySaysWhyInOneLine) {
  const struct {
    const char* protocol;
    const char* relay;
    const char* says;
  } cases[] = {
      {"http:", "http://example.org",
       "relay wants ws://HOST:PORT or wss://HOST/PATH, not \"http://example.org\""},
      {"http:", "ws://", "relay wants"},
      {"http:", "ws:///path", "relay wants"},
      {"http:", "ws://a b", "relay wants"},
      {"http:", "ws://host?x=\"<script>", "relay wants"},
      {"http:", "ws://x\n", "not \"ws://x?\""},
      {"https:", "ws://example.org:7772", "a page served over https reaches only a wss:// relay"},
  };
  for (const auto& c : cases) {
    std::string url = "unchanged", error;
    EXPECT_FALSE(RelayAddress(c.protocol, "example.org", {{"relay", c.relay}}, &url, &error)) << c.relay;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(url, "unchanged");
  }
}

}  // namespace
}  // namespace knl::web
