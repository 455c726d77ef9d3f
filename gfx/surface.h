// A persistent 24-bit raster image with the drawing state of a picture box:
// fore colour, fill colour and style, current point and font.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace knl {

// A pixel: 0x00RRGGBB. Black is all bits zero, white all 24 bits one.
using Rgb = std::uint32_t;

inline constexpr Rgb kRgbMask = 0x00FFFFFFu;

inline constexpr Rgb kPaletteColours[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// Palette colour n of the fixed 16-colour palette.
constexpr Rgb Palette(int n) {
  return kPaletteColours[n & 15];
}

constexpr Rgb MakeRgb(int r, int g, int b) {
  return (static_cast<Rgb>(r & 255) << 16) | (static_cast<Rgb>(g & 255) << 8) | static_cast<Rgb>(b & 255);
}

enum class Shape { Line, Box, FilledBox };
enum class FillStyle { Solid, Transparent };
// Whether a second point is given as it is or relative to the first.
enum class To { Absolute, Relative };

// Raster operations, with the values of the Windows GDI operations of the same names.
enum Rop : std::uint32_t {
  SRCCOPY = 0x00CC0020,
  SRCAND = 0x008800C6,
  SRCINVERT = 0x00660046,
};

struct PointF {
  float x;
  float y;
};

class Surface {
 public:
  Surface() = default;

  // Sizes the image and fills it with the background colour.
  void Resize(int width, int height);
  // Takes `pixels`, rows top down, as the whole image; false, changing
  // nothing, when their number is not width x height.
  bool Adopt(int width, int height, std::vector<Rgb>&& pixels);
  // Gives the pixels up, for another surface's Adopt, leaving a 0 x 0 image.
  std::vector<Rgb> TakePixels();
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const Rgb* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::vector<Rgb>& Pixels() const { return pixels_; }

  // Line, box or filled box from the first point, or from the current point
  // when none is given. The current point ends at the end point, as a real.
  void DrawLine(PointF first, PointF second, To to, Shape shape, Rgb colour);
  void DrawLine(PointF second, To to, Shape shape, Rgb colour);

  // A circle whose inside takes the fill colour when the fill style is solid,
  // with a one-pixel circumference in the outline colour.
  void FillCircle(float cx, float cy, float radius, Rgb outline);

  // Text in the current font and fore colour with the top-left corner of its
  // first cell at (x, y); only glyph pixels are painted. A line break follows:
  // the current point becomes (0, y + line height). The text is UTF-8.
  void PrintAt(int x, int y, std::string_view text);

  // The colour of one pixel; black outside the surface.
  Rgb PixelAt(int x, int y) const;

  // Brings the window up to date with this surface: prints an empty line,
  // which paints nothing and moves the current point down one line, then
  // hands the image to whoever shows it.
  void Present();
  void SetPresentHook(std::function<void()> hook) { present_hook_ = std::move(hook); }

  // Block transfers made onto this surface since it was created.
  std::uint64_t BlitCount() const { return blit_count_; }

  Rgb ForeColor = 0xFFFFFF;
  Rgb FillColor = 0x000000;
  Rgb BackColor = 0x000000;
  FillStyle FillMode = FillStyle::Transparent;
  float CurrentX = 0;
  float CurrentY = 0;
  std::string FontName;
  float FontSize = 12;

 private:
  friend bool BitBlt(Surface& dst, int x, int y, int width, int height, const Surface& src, int sx, int sy,
                     Rop rop);

  void Plot(int x, int y, Rgb colour) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) Row(y)[x] = colour;
  }
  void FillRect(int x0, int y0, int x1, int y1, Rgb colour);
  void Segment(int x0, int y0, int x1, int y1, Rgb colour);

  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
  std::function<void()> present_hook_;
  std::uint64_t blit_count_ = 0;
};

// Copies a width x height block from src at (sx, sy) onto dst at (x, y) with a
// raster operation. An offset whose source or destination pixel lies outside
// its surface changes nothing. Always reports success.
bool BitBlt(Surface& dst, int x, int y, int width, int height, const Surface& src, int sx, int sy, Rop rop);

}  // namespace knl
