#include "input/gamepad.h"

#include <algorithm>

#include "engine/game.h"
#include "engine/keyboard.h"
#include "input/key_bindings.h"

namespace knl {

int Gamepads::CodeOf(int player, Input input) {
  if (input == kStickLeft) return kGameKeys[player][kWalkLeft];
  if (input == kStickRight) return kGameKeys[player][kWalkRight];
  return kGameKeys[player][input];
}

void Gamepads::Connect(int pad) {
  if (SeatOf(pad) >= 0 || std::find(waiting_.begin(), waiting_.end(), pad) != waiting_.end()) return;
  for (Seat& seat : seats_) {
    if (seat.pad < 0) {
      seat = Seat{pad, {}, 0};
      sink_.SeatsChanged();
      return;
    }
  }
  waiting_.push_back(pad);
}

void Gamepads::Disconnect(int pad) {
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), pad), waiting_.end());
  const int player = SeatOf(pad);
  if (player < 0) return;
  Seat& seat = seats_[player];
  // Emptied first, so the key-ups below find nothing left to repeat.
  const std::vector<Input> held = seat.held;
  seat = Seat{};
  if (!waiting_.empty()) {
    seat.pad = waiting_.front();
    waiting_.erase(waiting_.begin());
  }
  for (Input input : held) sink_.PadKeyUp(CodeOf(player, input));
  sink_.SeatsChanged();
}

void Gamepads::Button(int pad, PadButton button, bool down) {
  const int player = SeatOf(pad);
  if (player < 0) return;
  if (button == PadButton::kStart) {
    if (down) sink_.StartPressed();
    return;
  }
  const PadButton* const controls = buttons_[player];
  const PadButton* const found = std::find(controls, controls + kMoveCount, button);
  if (found == controls + kMoveCount) return;
  if (down && watch_ && watch_(player, button)) return;
  const Input input = static_cast<Input>(found - controls);
  if (down) {
    Press(player, input);
  } else {
    Release(player, input);
  }
}

void Gamepads::StickX(int pad, int value) {
  const int player = SeatOf(pad);
  if (player < 0) return;
  Seat& seat = seats_[player];
  int stick = seat.stick;
  if (value <= -kStickPress) {
    stick = -1;
  } else if (value >= kStickPress) {
    stick = 1;
  } else if (value > -kStickRelease && value < kStickRelease) {
    stick = 0;
  }
  if (stick == seat.stick) return;
  const int was = seat.stick;
  seat.stick = stick;
  if (was != 0) Release(player, was < 0 ? kStickLeft : kStickRight);
  if (stick != 0) Press(player, stick < 0 ? kStickLeft : kStickRight);
}

void Gamepads::KeyReleased(int code) {
  int player = 0, place = 0;
  if (!FindGameKey(code, &player, &place) || seats_[player].held.empty()) return;
  sink_.PadKeyDown(CodeOf(player, seats_[player].held.back()));
}

void Gamepads::Press(int player, Input input) {
  std::vector<Input>& held = seats_[player].held;
  if (std::find(held.begin(), held.end(), input) != held.end()) return;
  held.push_back(input);
  sink_.PadKeyDown(CodeOf(player, input));
}

void Gamepads::Release(int player, Input input) {
  std::vector<Input>& held = seats_[player].held;
  const auto it = std::find(held.begin(), held.end(), input);
  if (it == held.end()) return;  // pressed before the pad had its seat
  held.erase(it);
  sink_.PadKeyUp(CodeOf(player, input));
}

void Gamepads::SetBindings(const KeyBindings& bindings) {
  for (int p = 0; p < 2; ++p) {
    // Let go under the old controls, so no input stays held that no control can release.
    const std::vector<Input> held = seats_[p].held;
    seats_[p].held.clear();
    seats_[p].stick = 0;
    for (Input input : held) sink_.PadKeyUp(CodeOf(p, input));
    for (int m = 0; m < kMoveCount; ++m) buttons_[p][m] = bindings.Button(p, static_cast<Move>(m));
  }
}

int Gamepads::SeatOf(int pad) const {
  if (pad < 0) return -1;
  for (int p = 0; p < 2; ++p)
    if (seats_[p].pad == pad) return p;
  return -1;
}

std::string Gamepads::Caption() const {
  if (!AnyPad()) return kCaption;
  const auto of = [this](int p) { return HasPad(p) ? "pad" : "keys"; };
  return std::string(kCaption) + " \u2014 1P: " + of(0) + ", 2P: " + of(1);
}

}  // namespace knl
