#include "input/key_route.h"

#include "engine/keyboard.h"

namespace knl {

void KeyRoute::GameKeys::Key(int code, bool down) {
  if (down) {
    knl::KeyDown(s_, code);
  } else {
    knl::KeyUp(s_, code);
  }
}

KeyRoute::KeyRoute(GameState& s, RouteEvents& shell) : game_(s), shell_(shell) {}

void KeyRoute::KeyDown(int code) {
  if (held_.Press(code)) Deliver(code, true);
}

void KeyRoute::KeyUp(int code) {
  if (held_.Release(code)) Deliver(code, false);
}

bool KeyRoute::KeyPressed(PhysicalKey key) {
  const int code = bindings_.CodeOf(key);
  if (code != 0) KeyDown(code);
  return code != 0;
}

bool KeyRoute::KeyReleased(PhysicalKey key) {
  const int code = bindings_.CodeOf(key);
  if (code != 0) KeyUp(code);
  return code != 0;
}

void KeyRoute::SetBindings(const KeyBindings& bindings) {
  // A key-up under the new keys could name another move.
  ReleaseKeys();
  bindings_ = bindings;
  pads_.SetBindings(bindings);
}

void KeyRoute::ReleaseKeys() {
  for (int code : held_.TakeAll()) KeyUp(code);
}

void KeyRoute::Deliver(int code, bool down) {
  KeySink& to = online_ ? *online_ : static_cast<KeySink&>(game_);
  to.Key(code, down);
  // A key-up clears its player's request even while another of the player's
  // inputs is held: the newest pad input still held goes on, as a held key's
  // repeat would.
  if (!down) pads_.KeyReleased(code);
}

}  // namespace knl
