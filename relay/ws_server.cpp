#include "relay/ws_server.h"

#include <arpa/inet.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace knl::relay {
namespace {

int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  lws_context* context = lws_get_context(wsi);
  auto* server = context ? static_cast<WsServer*>(lws_context_user(context)) : nullptr;
  if (!server) return 0;
  return server->OnEvent(wsi, static_cast<int>(reason), static_cast<std::uint16_t*>(user),
                         static_cast<const std::uint8_t*>(in), len);
}

const lws_protocols kProtocols[] = {
    {"knl-relay", Callback, sizeof(std::uint16_t), WsServer::kMaxMessage, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Routes what the rooms send from this server's thread: pages here, the rest by UDP.
class Router final : public Sender {
 public:
  Router(Sender& pages, Sender& udp) : pages_(pages), udp_(udp) {}
  void Send(const PeerAddress& to, const std::uint8_t* data, std::size_t size) override {
    (IsPageAddress(to) ? pages_ : udp_).Send(to, data, size);
  }

 private:
  Sender& pages_;
  Sender& udp_;
};

// Whether the TCP port can be had, asked before libwebsockets tries: its own
// failure there leaves a little of its memory behind. Port 0 always can.
bool PortFree(const std::string& bind, std::uint16_t port) {
  if (port == 0) return true;
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  if (probe < 0) return true;  // let the library say
  const int yes = 1;
  setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!bind.empty() && inet_pton(AF_INET, bind.c_str(), &a.sin_addr) != 1) {
    close(probe);
    return true;  // a name, not an address: the library resolves it
  }
  const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(probe);
  return free;
}

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

}  // namespace

WsServer::WsServer(const WsSettings& settings, Relay& relay, std::mutex& relay_mutex, Sender& udp,
                   std::function<std::uint64_t()> now_ms, const std::function<std::uint64_t()>& random,
                   std::function<void(const std::string&)> log)
    : settings_(settings),
      relay_(relay),
      relay_mutex_(relay_mutex),
      udp_(udp),
      now_ms_(std::move(now_ms)),
      log_(std::move(log)),
      key_(random()) {}

WsServer::~WsServer() {
  Stop();
  if (context_) lws_context_destroy(context_);
}

bool WsServer::Start(std::string* error) {
  if (!PortFree(settings_.bind, settings_.port)) {
    *error = "WebSocket port " + std::to_string(settings_.port) + " cannot be opened (in use?)";
    return false;
  }
  lws_set_log_level(0, nullptr);  // its own lines would flood the relay's log: the relay says what matters
  lws_context_creation_info info;
  std::memset(&info, 0, sizeof info);
  info.port = settings_.port;
  info.iface = settings_.bind.empty() ? nullptr : settings_.bind.c_str();
  info.protocols = kProtocols;
  info.user = this;
  info.gid = -1;
  info.uid = -1;
  info.timeout_secs = 10;  // a hand-shake not done by then is dropped
  info.fd_limit_per_thread = static_cast<unsigned>(settings_.max_connections + 32);
  // IPv4 only, like the UDP side (and the systemd unit's address families).
  info.options = LWS_SERVER_OPTION_DISABLE_OS_CA_CERTS | LWS_SERVER_OPTION_DISABLE_IPV6;
  context_ = lws_create_context(&info);
  lws_vhost* vhost = context_ ? lws_get_vhost_by_name(context_, "default") : nullptr;
  const int port = vhost ? lws_get_vhost_listen_port(vhost) : -1;
  if (!context_ || port <= 0) {
    *error = "WebSocket port " + std::to_string(settings_.port) + " cannot be opened (in use?)";
    if (context_) lws_context_destroy(context_);
    context_ = nullptr;
    return false;
  }
  port_ = static_cast<std::uint16_t>(port);
  return true;
}

void WsServer::Run() {
  thread_ = std::thread([this] {
    service_thread_ = std::this_thread::get_id();
    while (!stop_) {
      if (lws_service(context_, 0) < 0) break;
    }
  });
}

void WsServer::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  lws_cancel_service(context_);
  thread_.join();
}

std::size_t WsServer::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

int WsServer::OnEvent(lws* wsi, int reason, std::uint16_t* slot, const std::uint8_t* in, std::size_t len) {
  switch (reason) {
    case LWS_CALLBACK_ESTABLISHED:
      return Open(wsi, slot) ? 0 : -1;
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
      // A page that says goodbye leaves its room at once, before the closing
      // hand-shake ends: its room-mate or a late joiner sees it gone.
      if (slot && *slot) Close(*slot);
      if (slot) *slot = 0;
      return 0;
    case LWS_CALLBACK_CLOSED:
      if (slot && *slot) Close(*slot);
      return 0;
    case LWS_CALLBACK_RECEIVE:
      if (slot && *slot)
        Receive(*slot, in, len, lws_is_first_fragment(wsi), lws_is_final_fragment(wsi),
                lws_frame_is_binary(wsi));
      return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
      return slot && *slot ? Write(*slot) : 0;
    case LWS_CALLBACK_HTTP:
      // Not a WebSocket: nothing here for a browser's plain request.
      if (lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr)) return -1;
      return lws_http_transaction_completed(wsi) ? -1 : 0;
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
      wake_ = false;
      RequestWrites();
      return 0;
    default:
      return 0;
  }
}

std::uint32_t WsServer::PageIp(lws* wsi) const {
  // The page's address, hashed with this run's key into 24 bits: pages from
  // one address share its rate limits, and no address is shown or kept.
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  std::string who;
  bool loopback = false;
  if (getpeername(lws_get_socket_fd(wsi), reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
      const auto& a = reinterpret_cast<const sockaddr_in&>(peer);
      inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
      loopback = (ntohl(a.sin_addr.s_addr) >> 24) == 127;
    } else if (peer.ss_family == AF_INET6) {
      const auto& a = reinterpret_cast<const sockaddr_in6&>(peer);
      inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
      loopback = IN6_IS_ADDR_LOOPBACK(&a.sin6_addr) ||
                 (IN6_IS_ADDR_V4MAPPED(&a.sin6_addr) && a.sin6_addr.s6_addr[12] == 127);
    }
    who = text;
  }
  if (settings_.behind_proxy && loopback) {
    char forwarded[256] = {};
    if (lws_hdr_copy(wsi, forwarded, sizeof forwarded, WSI_TOKEN_X_FORWARDED_FOR) > 0) {
      // The proxy appends the address it saw: the last entry is the one to trust.
      std::string list = forwarded;
      const auto comma = list.rfind(',');
      std::string last = comma == std::string::npos ? list : list.substr(comma + 1);
      last.erase(0, last.find_first_not_of(' '));
      if (!last.empty()) who = last;
    }
  }
  std::uint64_t h = key_;
  for (const char c : who) h = Mix(h ^ static_cast<unsigned char>(c));
  const auto ip = static_cast<std::uint32_t>(h & 0xFFFFFF);
  return ip == 0 ? 1 : ip;
}

bool WsServer::Open(lws* wsi, std::uint16_t* slot) {
  if (!slot) return false;
  const std::uint32_t ip = PageIp(wsi);
  std::lock_guard<std::mutex> lock(mutex_);
  if (connections_.size() >= settings_.max_connections || connections_.size() >= 65535) {
    if (log_) log_("refused a WebSocket connection: " + std::to_string(connections_.size()) + " open");
    return false;
  }
  std::size_t& from_here = per_address_[ip];
  if (from_here >= settings_.max_per_address) {
    if (log_) log_("refused a WebSocket connection: " + std::to_string(from_here) + " open from one address");
    return false;
  }
  ++from_here;
  lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, settings_.idle_seconds);
  while (next_slot_ == 0 || connections_.count(next_slot_)) ++next_slot_;
  auto connection = std::make_unique<Connection>();
  connection->wsi = wsi;
  connection->address = PeerAddress{ip, next_slot_};
  connection->tokens_ms = now_ms_();
  *slot = next_slot_++;
  connections_.emplace(*slot, std::move(connection));
  return true;
}

void WsServer::Close(std::uint16_t slot) {
  PeerAddress address;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = connections_.find(slot);
    if (it == connections_.end()) return;
    address = it->second->address;
  }
  {
    std::lock_guard<std::mutex> relay_lock(relay_mutex_);
    relay_.Gone(address);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto count = per_address_.find(address.ip); count != per_address_.end() && --count->second == 0)
    per_address_.erase(count);
  connections_.erase(slot);
}

void WsServer::Receive(std::uint16_t slot, const std::uint8_t* in, std::size_t len, bool first, bool last,
                       bool binary) {
  // Only this thread changes the table, so it reads it without the lock.
  const auto it = connections_.find(slot);
  if (it == connections_.end()) return;
  Connection& c = *it->second;
  lws_set_timeout(c.wsi, PENDING_TIMEOUT_USER_OK,
                  settings_.idle_seconds);  // heard from: the clock starts again
  if (first) {
    c.in.clear();
    c.in_too_large = false;
  }
  if (!binary || c.in.size() + len > kMaxMessage) {
    c.in_too_large = true;  // dropped whole, however many fragments follow
    c.in.clear();
  } else if (!c.in_too_large) {
    c.in.insert(c.in.end(), in, in + len);
  }
  if (!last) return;
  const bool keep = !c.in_too_large && !c.in.empty();
  c.in_too_large = false;
  if (!keep) return;
  const std::uint64_t now = now_ms_();
  c.tokens = std::min<double>(kMessageBurst, c.tokens + (now - c.tokens_ms) * kMessagesPerSecond / 1000.0);
  c.tokens_ms = now;
  if (c.tokens < 1) {
    c.in.clear();
    return;
  }
  c.tokens -= 1;
  {
    Router router(*this, udp_);
    std::lock_guard<std::mutex> relay_lock(relay_mutex_);
    relay_.Receive(now, c.address, c.in.data(), c.in.size(), router);
  }
  c.in.clear();
  RequestWrites();
}

void WsServer::Send(const PeerAddress& to, const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxMessage) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = connections_.find(to.port);
    if (it == connections_.end() || it->second->address != to) return;  // that page has gone
    Connection& c = *it->second;
    if (c.out_bytes + size > kMaxQueued) return;  // a page that does not read loses the newest
    if (c.out.empty()) wants_write_.push_back(to.port);
    c.out.emplace_back(data, data + size);
    c.out_bytes += size;
  }
  if (std::this_thread::get_id() != service_thread_ && !wake_.exchange(true)) lws_cancel_service(context_);
}

void WsServer::RequestWrites() {
  std::vector<std::uint16_t> slots;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slots.swap(wants_write_);
  }
  for (const std::uint16_t slot : slots) {
    const auto it = connections_.find(slot);
    if (it != connections_.end()) lws_callback_on_writable(it->second->wsi);
  }
}

int WsServer::Write(std::uint16_t slot) {
  bool more = false;
  std::size_t size = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = connections_.find(slot);
    if (it == connections_.end() || it->second->out.empty()) return 0;
    Connection& c = *it->second;
    const std::vector<std::uint8_t>& front = c.out.front();
    size = front.size();
    write_buffer_.resize(LWS_PRE + size);
    std::copy(front.begin(), front.end(), write_buffer_.begin() + LWS_PRE);
    c.out_bytes -= size;
    c.out.pop_front();
    more = !c.out.empty();  // else the next datagram asks for a write again
  }
  lws* wsi = connections_.at(slot)->wsi;
  if (lws_write(wsi, write_buffer_.data() + LWS_PRE, size, LWS_WRITE_BINARY) < static_cast<int>(size))
    return -1;
  if (more) lws_callback_on_writable(wsi);
  return 0;
}

}  // namespace knl::relay
