// The screen's pen: its colours, fill style, current point and font. The fight
// tick draws on from wherever the last drawing left it, so a bout that starts
// on another machine, or again from a replay, starts from the same pen.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/surface.h"

namespace knl::net {

struct ScreenPen {
  std::uint32_t fore = 0xFFFFFF;
  std::uint32_t fill = 0;
  std::uint32_t back = 0;
  int fill_mode = 1;  // 0 solid, 1 transparent
  float x = 0;
  float y = 0;
  float font_size = 12;
  std::string font_name;

  friend bool operator==(const ScreenPen&, const ScreenPen&) = default;
};

// A font's name carries at most this many bytes on the wire and in a replay.
inline constexpr std::size_t kMaxFontName = 64;

ScreenPen PenOf(const Surface& surface);
void ApplyPen(const ScreenPen& pen, Surface* surface);

}  // namespace knl::net
