// Game pads as two more keyboards, the same in every shell: which pad drives
// which player, what each of its controls means, and the key codes they send.
// The shell finds the devices (SDL on the desktop, the Gamepad API in the
// browser) and reports their changes here.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "input/pad_button.h"

namespace knl {

class KeyBindings;

// The stick walks once pushed past about a third of its travel (32767) and
// stops only when back inside a quarter, so it does not chatter at the edge.
inline constexpr int kStickPress = 10923;
inline constexpr int kStickRelease = 8192;

// Where a pad's inputs go: the key route (input/key_route), which also tells
// the pads of every key-up, the keyboard's included, through KeyReleased.
class PadSink {
 public:
  virtual ~PadSink() = default;
  virtual void PadKeyDown(int code) = 0;
  virtual void PadKeyUp(int code) = 0;
  // Start was pressed: a bout begins where F2 would begin one.
  virtual void StartPressed() = 0;
  // A player got or lost a pad.
  virtual void SeatsChanged() = 0;
};

// The seats: the first pad connected drives Player 1, the second Player 2;
// a pad connected while both are taken waits for a seat to free up.
class Gamepads {
 public:
  explicit Gamepads(PadSink& sink) : sink_(sink) {}

  void Connect(int pad);
  // Releases everything the pad held, so its fighter stops.
  void Disconnect(int pad);
  void Button(int pad, PadButton button, bool down);
  void StickX(int pad, int value);
  // After a key-up of one of a player's keys, from a pad or the keyboard, the
  // player's pad input still held sends its key-down again, as a held key's
  // repeat would.
  void KeyReleased(int code);
  // Which control plays which move, per player; what the pads hold is let go first.
  void SetBindings(const KeyBindings& bindings);
  // While set, a seated pad's press of a control a move can take goes here
  // and plays nothing when the watch takes it: a settings dialog binding it.
  using ButtonWatch = std::function<bool(int player, PadButton button)>;
  void Watch(ButtonWatch watch) { watch_ = std::move(watch); }

  // The player a pad drives, or -1 while it waits or is unknown.
  int SeatOf(int pad) const;
  bool HasPad(int player) const { return seats_[player].pad >= 0; }
  bool AnyPad() const { return HasPad(0) || HasPad(1); }
  // The title of the window or the page: "KARSTEneLUMDRA", and which seats
  // have a pad while one does.
  std::string Caption() const;

 private:
  // A player's inputs, in the order of the key codes they send; the stick
  // walks as a second pair of walk inputs.
  enum Input { kWalkLeft, kWalkRight, kPunch, kKick, kThrow, kSpecial, kStickLeft, kStickRight };
  struct Seat {
    int pad = -1;
    std::vector<Input> held;  // oldest first
    int stick = 0;            // -1 left, 0 inside the dead zone, 1 right
  };

  void Press(int player, Input input);
  void Release(int player, Input input);
  static int CodeOf(int player, Input input);

  PadSink& sink_;
  ButtonWatch watch_;
  Seat seats_[2];
  // [player][input]: the control of each move; the defaults until SetBindings.
  PadButton buttons_[2][6] = {{PadButton::kDpadLeft, PadButton::kDpadRight, PadButton::kSouth,
                               PadButton::kEast, PadButton::kWest, PadButton::kNorth},
                              {PadButton::kDpadLeft, PadButton::kDpadRight, PadButton::kSouth,
                               PadButton::kEast, PadButton::kWest, PadButton::kNorth}};
  std::vector<int> waiting_;  // in the order they were connected
};

}  // namespace knl
