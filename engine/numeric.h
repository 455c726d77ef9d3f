// The game's arithmetic: 16-bit signed values, truncating division, a
// remainder with the sign of the dividend, reals stored with ties to even,
// and comparisons that count as -1 when true.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/state.h"

namespace knl {

// Stores a whole number into a game variable. The rules keep every value in
// range; the cast only states the 16-bit width.
constexpr Int ToInt(int v) {
  return static_cast<Int>(v);
}

// Integer division truncating toward zero (`\`).
constexpr Int IntDiv(int a, int b) {
  return ToInt(a / b);
}

// Remainder with the sign of the dividend (`Mod`).
constexpr Int Mod(int a, int b) {
  return ToInt(a % b);
}

// A real stored into an integer: nearest, ties to the even neighbour.
// The default floating-point rounding mode is exactly that, and nothing here
// changes it.
inline Int RoundInt(double v) {
  return ToInt(static_cast<int>(std::nearbyint(v)));
}

// A comparison used as a number: -1 when true, 0 when false.
constexpr Int Truth(bool b) {
  return b ? Int{-1} : Int{0};
}

// Sign of a whole number: -1, 0 or +1.
constexpr Int Sgn(int v) {
  return ToInt((v > 0) - (v < 0));
}

}  // namespace knl
