// The layout of the sprite sheet and the generator that fills it.
#pragma once

#include <string>
#include <vector>

#include "gfx/surface.h"

namespace knl::sprites {

inline constexpr int kCell = 64;
inline constexpr int kColumns = 30;  // 15 base poses facing right, then their mirror images
inline constexpr int kBasePoses = 15;
inline constexpr int kRows = 6;       // an image row and a mask row per character
inline constexpr int kBaseline = 62;  // lowest row of every figure that stands on the floor
inline constexpr int kSheetWidth = kColumns * kCell;
inline constexpr int kSheetHeight = kRows * kCell;

inline constexpr Rgb kMaskFigure = 0x000000;
inline constexpr Rgb kMaskClear = 0xFFFFFF;

inline constexpr const char* kCharacterNames[3] = {"KOTETHU", "MYU", "ZAN"};

inline int ImageRowY(int character) {
  return 128 * character;
}
inline int MaskRowY(int character) {
  return 128 * character + 64;
}

// Draws all three characters in every pose and mirrors them. Returns false
// and names each figure that would not fit its cell in *problems.
bool BuildSheet(Surface& sheet, std::vector<std::string>* problems);

// Copies column c of every row into column c + 15, mirrored left to right.
void MirrorColumns(Surface& sheet);

}  // namespace knl::sprites
