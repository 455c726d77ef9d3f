#include "web/ws_pipe.h"

#include <emscripten.h>
#include <emscripten/websocket.h>

namespace knl::web {
namespace {

// The page's net timer runs at once when something arrives or the socket ends.
EM_JS(void, JsWake, (), { KNL.netWake(); });

EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* pipe) {
  static_cast<WsPipe*>(pipe)->Opened();
  JsWake();
  return EM_TRUE;
}
EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* pipe) {
  static_cast<WsPipe*>(pipe)->Arrived(e->data, e->numBytes, e->isText);
  JsWake();
  return EM_TRUE;
}
EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* pipe) {
  static_cast<WsPipe*>(pipe)->Ended();
  JsWake();
  return EM_TRUE;
}
EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent*, void* pipe) {
  static_cast<WsPipe*>(pipe)->Ended();
  JsWake();
  return EM_TRUE;
}

}  // namespace

WsPipe::WsPipe(const std::string& url) : url_(url) {
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = url_.c_str();
  attributes.protocols = nullptr;
  attributes.createOnMainThread = EM_TRUE;
  const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
  if (socket <= 0) {
    state_ = State::Closed;
    failure_ = "the relay at " + url_ + " cannot be reached";
    return;
  }
  socket_ = socket;
  emscripten_websocket_set_onopen_callback(socket_, this, OnOpen);
  emscripten_websocket_set_onmessage_callback(socket_, this, OnMessage);
  emscripten_websocket_set_onerror_callback(socket_, this, OnError);
  emscripten_websocket_set_onclose_callback(socket_, this, OnClose);
}

WsPipe::~WsPipe() {
  if (socket_ > 0) {
    if (state_ != State::Closed) emscripten_websocket_close(socket_, 1000, "");
    emscripten_websocket_delete(socket_);  // and its callbacks with it
  }
}

void WsPipe::Opened() {
  if (state_ == State::Connecting) state_ = State::Open;
}

void WsPipe::Arrived(const std::uint8_t* data, std::size_t size, bool text) {
  // The relay sends binary messages only; text, empty or oversized ones are no datagram.
  if (text || size == 0 || size > net::DatagramLink::kHeader + 8 + net::DatagramLink::kMaxPayload + 64)
    return;
  if (waiting_.size() < kMaxWaiting) waiting_.emplace_back(data, data + size);
}

void WsPipe::Ended() {
  if (state_ == State::Closed) return;
  failure_ = state_ == State::Connecting ? "the relay at " + url_ + " cannot be reached"
                                         : "the connection to the relay closed";
  state_ = State::Closed;
}

bool WsPipe::Receive(int, std::vector<std::uint8_t>* datagram) {
  if (waiting_.empty()) return false;
  *datagram = std::move(waiting_.front());
  waiting_.pop_front();
  return true;
}

void WsPipe::SendDatagram(const std::uint8_t* data, std::size_t size) {
  if (state_ != State::Open) return;
  emscripten_websocket_send_binary(socket_, const_cast<std::uint8_t*>(data),
                                   static_cast<std::uint32_t>(size));
}

}  // namespace knl::web
