#include "web/relay_address.h"

namespace knl::web {
namespace {

// Host names, IPv4 and bracketed IPv6 addresses, ports and plain paths: nothing
// that could end the address or smuggle in another part of it.
bool PlainAddressChars(std::string_view text) {
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_' || c == ':' || c == '/' || c == '[' || c == ']' || c == '~';
    if (!ok) return false;
  }
  return true;
}

std::string Shown(std::string_view text) {
  std::string shown(text.substr(0, 64));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return shown;
}

}  // namespace

bool RelayAddress(std::string_view page_protocol, std::string_view page_host, const Parameters& parameters,
                  std::string* url, std::string* error) {
  const bool secure_page = page_protocol == "https:";
  for (const auto& [name, value] : parameters) {
    if (name != "relay") continue;
    const std::string_view v = value;
    const bool secure = v.rfind("wss://", 0) == 0;
    const std::string_view rest = v.substr(secure ? 6 : 5);
    if ((!secure && v.rfind("ws://", 0) != 0) || rest.empty() || rest.front() == '/' || rest.front() == ':' ||
        v.size() > 200 || !PlainAddressChars(rest)) {
      *error = "relay wants ws://HOST:PORT or wss://HOST/PATH, not \"" + Shown(v) + "\"";
      return false;
    }
    if (secure_page && !secure) {
      *error = "a page served over https reaches only a wss:// relay, not \"" + Shown(v) + "\"";
      return false;
    }
    *url = value;
    return true;
  }
  const std::string host =
      page_host.empty() || !PlainAddressChars(page_host) ? "127.0.0.1" : std::string(page_host);
  *url =
      secure_page ? "wss://" + host + "/relay" : "ws://" + host + ":" + std::to_string(kDefaultRelayWsPort);
  return true;
}

}  // namespace knl::web
