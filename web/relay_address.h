// The relay a page meets its rooms through: the address's `relay` parameter
// ("ws://HOST:PORT", or "wss://HOST/PATH" behind a TLS proxy), or by default
// the relay's WebSocket port beside the page: ws://HOST:7772 for a page served
// over http (or opened from the disk, on this machine), wss://HOST/relay over
// https, where a proxy carries the relay on that path.
#pragma once

#include <string>
#include <string_view>

#include "web/replay.h"

namespace knl::web {

inline constexpr int kDefaultRelayWsPort = 7772;

// `page_protocol` and `page_host` are the page's own location.protocol
// ("https:") and location.hostname. False with a one-line *error for a
// relay address that is not one.
bool RelayAddress(std::string_view page_protocol, std::string_view page_host, const Parameters& parameters,
                  std::string* url, std::string* error);

}  // namespace knl::web
