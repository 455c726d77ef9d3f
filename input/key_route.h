// The one way every key takes, in the window and in the page, offline and
// online: the shell reports its keyboard's and its pads' changes here, and
// each game key's press or release leaves once, to the game's key handlers
// offline or to the session online.
#pragma once

#include <string>

#include "engine/state.h"
#include "input/gamepad.h"
#include "input/held_keys.h"
#include "input/key_bindings.h"

namespace knl {

// Where the route delivers a game key: a virtual-key code going down or up.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void Key(int code, bool down) = 0;
};

// What the route tells its shell besides the keys.
class RouteEvents {
 public:
  virtual ~RouteEvents() = default;
  // A pad's Start: a bout begins where F2 would begin one.
  virtual void StartPressed() = 0;
  // A player got or lost a pad; the title becomes `caption`.
  virtual void PadsChanged(const std::string& caption) = 0;
};

class KeyRoute final : private PadSink {
 public:
  // Offline the keys go to the game's key handlers on `s`.
  KeyRoute(GameState& s, RouteEvents& shell);
  KeyRoute(const KeyRoute&) = delete;
  KeyRoute& operator=(const KeyRoute&) = delete;

  // Online, the session takes every key instead; nullptr gives them back to
  // the game. Keys held across the change keep their press where it went.
  void SendTo(KeySink* session) { online_ = session; }
  bool Online() const { return online_ != nullptr; }

  // The keyboard by place: a key plays the move the players bound it to, as
  // that move's game key code. False for a key bound to nothing, which the
  // shell leaves to its other uses. A held key's repeats are presses too; the
  // shell sends no release for them.
  bool KeyPressed(PhysicalKey key);
  bool KeyReleased(PhysicalKey key);
  // Which keys and pad controls play which move; what is held is let go
  // first, under the keys it went down with.
  void SetBindings(const KeyBindings& bindings);
  const KeyBindings& Bindings() const { return bindings_; }

  // A game key by its code, as the bindings give it (and as tests and the
  // simulator's scripts name keys).
  void KeyDown(int code);
  void KeyUp(int code);
  // The shell lost the keyboard: every key still held gets its key-up.
  void ReleaseKeys();
  const HeldKeys& Held() const { return held_; }

  // The pads, by the shell's own number for each device.
  void PadConnected(int pad) { pads_.Connect(pad); }
  void PadDisconnected(int pad) { pads_.Disconnect(pad); }
  void PadButtonChanged(int pad, PadButton button, bool down) { pads_.Button(pad, button, down); }
  void PadStickChanged(int pad, int x) { pads_.StickX(pad, x); }
  const Gamepads& Pads() const { return pads_; }
  // For a shell whose device layer speaks to the pads' seats directly.
  Gamepads& MutablePads() { return pads_; }

 private:
  // The game's key handlers, where the keys go offline.
  class GameKeys final : public KeySink {
   public:
    explicit GameKeys(GameState& s) : s_(s) {}
    void Key(int code, bool down) override;

   private:
    GameState& s_;
  };

  void PadKeyDown(int code) override { Deliver(code, true); }
  void PadKeyUp(int code) override { Deliver(code, false); }
  void StartPressed() override { shell_.StartPressed(); }
  void SeatsChanged() override { shell_.PadsChanged(pads_.Caption()); }

  // The one place a key leaves the route.
  void Deliver(int code, bool down);

  GameKeys game_;
  RouteEvents& shell_;
  KeySink* online_ = nullptr;
  HeldKeys held_;
  KeyBindings bindings_ = KeyBindings::Defaults();
  Gamepads pads_{*this};
};

}  // namespace knl
