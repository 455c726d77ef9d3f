/*
 * Draws lines, boxes, circles, text and pixel blocks into one row-major array of pixels. Outlines
 * and glyphs go through Plot, which drops pixels outside the image one at a time, while circles
 * and BitBlt clip their ranges first and then write to rows directly. DrawLine and PrintAt leave
 * the current point where a following call can continue. Resize, Adopt and TakePixels replace the
 * pixels, so a pointer from Row must not be kept across them.
 */
#include "gfx/surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "gfx/font.h"

namespace knl {
namespace {

// A real coordinate lands on the nearest pixel.
int ToPixel(float v) {
  // A plain cast would round toward zero and shift negative coordinates: -0.7 has to give -1, not
  // 0. Halves go up, so 2.5 gives 3.
  return static_cast<int>(std::floor(v + 0.5f));
}

// Source and destination rows never overlap (a block always goes between two
// surfaces), which lets the compiler run these loops several pixels at a time.
void AndRow(Rgb* __restrict d, const Rgb* __restrict s, int n) {
  for (int i = 0; i < n; ++i) d[i] &= s[i];
}
void XorRow(Rgb* __restrict d, const Rgb* __restrict s, int n) {
  for (int i = 0; i < n; ++i) d[i] ^= s[i];
}

}  // namespace

void Surface::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.assign(static_cast<std::size_t>(width_) * height_, BackColor);
}

bool Surface::Adopt(int width, int height, std::vector<Rgb>&& pixels) {
  // Signs are tested first because a negative side would turn into a huge size_t; the cast makes
  // the product wider than int.
  if (width < 0 || height < 0 || pixels.size() != static_cast<std::size_t>(width) * height) return false;
  width_ = width;
  height_ = height;
  pixels_ = std::move(pixels);
  return true;
}

std::vector<Rgb> Surface::TakePixels() {
  width_ = 0;
  height_ = 0;
  // The exchange leaves an empty vector behind, which matches the 0 x 0 size set above.
  return std::exchange(pixels_, {});
}

// Corners may come in either order and both are included: x from 2 to 5 paints four pixels, hence
// the + 1 on the end pointer.
void Surface::FillRect(int x0, int y0, int x1, int y1, Rgb colour) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_ - 1);
  y1 = std::min(y1, height_ - 1);
  for (int y = y0; y <= y1; ++y) std::fill(Row(y) + x0, Row(y) + x1 + 1, colour);
}

// Bresenham's line, both end pixels included.
void Surface::Segment(int x0, int y0, int x1, int y1, Rgb colour) {
  // dy is kept negative, so err balances both axes in one sum. From (0, 0) to (3, 1), err starts
  // at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Plot(x0, y0, colour);
    if (x0 == x1 && y0 == y1) break;
    // Taken once, so that the x step does not influence the test for the y step.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Surface::DrawLine(PointF first, PointF second, To to, Shape shape, Rgb colour) {
  const PointF end = to == To::Relative ? PointF{first.x + second.x, first.y + second.y} : second;
  const int x0 = ToPixel(first.x), y0 = ToPixel(first.y);
  const int x1 = ToPixel(end.x), y1 = ToPixel(end.y);
  switch (shape) {
    case Shape::Line:
      Segment(x0, y0, x1, y1, colour);
      break;
    case Shape::Box:
      // The inside goes first because it covers the border pixels too, which the four segments
      // then repaint.
      if (FillMode == FillStyle::Solid) FillRect(x0, y0, x1, y1, FillColor);
      Segment(x0, y0, x1, y0, colour);
      Segment(x1, y0, x1, y1, colour);
      Segment(x1, y1, x0, y1, colour);
      Segment(x0, y1, x0, y0, colour);
      break;
    case Shape::FilledBox:
      FillRect(x0, y0, x1, y1, colour);
      break;
  }
  // Kept unrounded so that chained relative lines do not gather rounding errors: two steps of 0.4
  // from 0 end at 0.8, which draws at pixel 1.
  CurrentX = end.x;
  CurrentY = end.y;
}

void Surface::DrawLine(PointF second, To to, Shape shape, Rgb colour) {
  DrawLine(PointF{CurrentX, CurrentY}, second, to, shape, colour);
}

// A pixel belongs to the circle when its distance from the centre is below
// radius + 1/2; the outer one-pixel band of that disc is the circumference.
void Surface::FillCircle(float cx, float cy, float radius, Rgb outline) {
  // With radius 2, distances below 1.5 are inside and those from 1.5 to below 2.5 are outline.
  // Radius 0 on a whole-numbered centre paints just that pixel.
  const float outer = radius + 0.5f, inner = radius - 0.5f;
  const int x0 = std::max(0, static_cast<int>(std::floor(cx - outer)));
  const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(cx + outer)));
  const int y0 = std::max(0, static_cast<int>(std::floor(cy - outer)));
  const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(cy + outer)));
  const bool solid = FillMode == FillStyle::Solid;
  for (int y = y0; y <= y1; ++y) {
    Rgb* row = Row(y);
    const float ddy = static_cast<float>(y) - cy;
    for (int x = x0; x <= x1; ++x) {
      const float ddx = static_cast<float>(x) - cx;
      const float d = std::sqrt(ddx * ddx + ddy * ddy);
      if (d >= outer) continue;
      if (d >= inner) {
        row[x] = outline;
      } else if (solid) {
        row[x] = FillColor;
      }
    }
  }
}

void Surface::PrintAt(int x, int y, std::string_view text) {
  CurrentX = static_cast<float>(x);
  CurrentY = static_cast<float>(y);
  const Font& font = Font::ByName(FontName);
  int pen = x;
  char32_t c;
  while (NextCodePoint(text, c)) {
    const Glyph glyph = font.Lookup(c);
    if (glyph.rows) {
      for (int r = 0; r < kFontHeight; ++r) {
        const std::uint16_t bits = glyph.rows[r];
        // A blank row has no bits set and ends the loop at once.
        for (int col = 0; bits && col < 16; ++col) {
          if (bits & (0x8000u >> col)) Plot(pen + col, y + r, ForeColor);
        }
      }
    }
    pen += glyph.advance;
  }
  CurrentX = 0;
  CurrentY = static_cast<float>(y + font.LineHeight());
}

Rgb Surface::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Row(y)[x];
}

void Surface::Present() {
  CurrentX = 0;
  CurrentY += static_cast<float>(Font::ByName(FontName).LineHeight());
  if (present_hook_) present_hook_();
}

bool BitBlt(Surface& dst, int x, int y, int width, int height, const Surface& src, int sx, int sy, Rop rop) {
  // Counted before clipping, so a call that moves no pixels counts as well.
  ++dst.blit_count_;
  // Clip once: the offsets whose pixels lie inside both surfaces.
  const int i0 = std::max({0, -x, -sx});
  // For example, 8 columns at x = -3, from sx = 0 of an 8-wide source onto a 10-wide target, give
  // i0 = 3 and i1 = 8: source columns 3 to 7 land on 0 to 4.
  const int i1 = std::min({width, dst.Width() - x, src.Width() - sx});
  const int j0 = std::max({0, -y, -sy});
  const int j1 = std::min({height, dst.Height() - y, src.Height() - sy});
  // Zero and negative sizes also end here, before n could become a huge byte count.
  if (i0 >= i1 || j0 >= j1) return true;
  const int n = i1 - i0;
  switch (rop) {
    case SRCCOPY:
      for (int j = j0; j < j1; ++j) {
        std::memmove(dst.Row(y + j) + x + i0, src.Row(sy + j) + sx + i0, n * sizeof(Rgb));
      }
      break;
    // A white source pixel keeps the target and a black one clears it. SRCINVERT onto a cleared
    // pixel then stores the source colour unchanged, while a black source pixel leaves the target
    // alone.
    case SRCAND:
      for (int j = j0; j < j1; ++j) AndRow(dst.Row(y + j) + x + i0, src.Row(sy + j) + sx + i0, n);
      break;
    case SRCINVERT:
      for (int j = j0; j < j1; ++j) XorRow(dst.Row(y + j) + x + i0, src.Row(sy + j) + sx + i0, n);
      break;
  }
  return true;
}

}  // namespace knl
