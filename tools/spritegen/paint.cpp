/*
 * Rasterises shapes into a square grid whose pixels hold a material, a tone and a layer instead of
 * a colour. Capsule and Ellipse hand the pixels they cover to Shade, which applies the current
 * layer, far and flat settings. Outline then compares neighbours, so it belongs after the last
 * shape and before Bounds and the two Render calls, which read its marks. Colours first appear in
 * RenderImage, where the tone picks one of the material's four.
 */
#include "tools/spritegen/paint.h"

#include <algorithm>
#include <cmath>

namespace knl::sprites {

namespace {

constexpr float kPi = 3.14159265f;

// Light from above and slightly in front of a right-facing figure, toward the viewer.
constexpr float kLightX = 0.42f;
// Negative y points up, because rows are counted downward. The three parts form a vector about 1
// long, so the thresholds in ToneOf compare against a cosine.
constexpr float kLightY = -0.62f;
constexpr float kLightZ = 0.66f;

Tone ToneOf(float nx, float ny) {
  // Depth follows from a normal of length 1. The middle of a shape, (0, 0), gets nz 1 and light
  // 0.66, the base tone; (0.42, -0.62) faces the light, comes near 1 and is a highlight. The max
  // keeps rounding from giving sqrt a negative number.
  float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
  float light = nx * kLightX + ny * kLightY + nz * kLightZ;
  if (light > 0.86f) return Tone::Highlight;
  if (light > 0.38f) return Tone::Base;
  return Tone::Shadow;
}

Tone Darker(Tone t) {
  return t == Tone::Highlight ? Tone::Base : Tone::Shadow;
}

int Luma(Rgb c) {
  return (299 * static_cast<int>((c >> 16) & 255) + 587 * static_cast<int>((c >> 8) & 255) +
          114 * static_cast<int>(c & 255)) /
         1000;
}

}  // namespace

Paint::Paint(int size) : size_(size), pixels_(static_cast<std::size_t>(size) * size) {}

void Paint::Shade(int x, int y, float nx, float ny, int material) {
  if (x < 0 || y < 0 || x >= size_ || y >= size_) return;
  Pixel& p = At(x, y);
  // The newest shape replaces the pixel whatever its layer, so parts must be painted from back to
  // front; the layer number only matters in Outline.
  p.material = material;
  Tone tone = flat_ ? flat_tone_ : ToneOf(nx, ny);
  p.tone = far_ ? Darker(tone) : tone;
  p.layer = layer_;
}

void Paint::Capsule(Vec a, Vec b, float ra, float rb, int material) {
  Vec ab = b - a;
  float len2 = ab.x * ab.x + ab.y * ab.y;
  int x0 = static_cast<int>(std::floor(std::min(a.x - ra, b.x - rb)));
  int x1 = static_cast<int>(std::ceil(std::max(a.x + ra, b.x + rb)));
  int y0 = static_cast<int>(std::floor(std::min(a.y - ra, b.y - rb)));
  int y1 = static_cast<int>(std::ceil(std::max(a.y + ra, b.y + rb)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      Vec p{x + 0.5f, y + 0.5f};
      // t places the nearest point on the segment, 0 at a and 1 at b. When both ends coincide, t
      // stays 0 to avoid dividing by zero, and the shape is a disc of radius ra.
      float t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0;
      t = std::clamp(t, 0.0f, 1.0f);
      Vec c = a + ab * t;
      float r = ra + (rb - ra) * t;
      float dx = p.x - c.x;
      float dy = p.y - c.y;
      if (dx * dx + dy * dy > r * r) continue;
      Shade(x, y, dx / r, dy / r, material);
    }
  }
}

void Paint::Ellipse(Vec centre, float rx, float ry, float angle, int material) {
  float c = std::cos(angle * kPi / 180);
  float s = std::sin(angle * kPi / 180);
  float reach = std::max(rx, ry);
  for (int y = static_cast<int>(std::floor(centre.y - reach)); y <= static_cast<int>(centre.y + reach); ++y) {
    for (int x = static_cast<int>(std::floor(centre.x - reach)); x <= static_cast<int>(centre.x + reach);
         ++x) {
      float dx = x + 0.5f - centre.x;
      float dy = y + 0.5f - centre.y;
      float u = (dx * c + dy * s) / rx;
      float v = (-dx * s + dy * c) / ry;
      if (u * u + v * v > 1) continue;
      // (u, v) lies along the ellipse's own axes, so it is turned back by the angle to give a
      // normal in the picture's axes.
      Shade(x, y, u * c - v * s, u * s + v * c, material);
    }
  }
}

void Paint::Outline() {
  std::vector<Pixel> before = pixels_;
  auto old = [&](int x, int y) -> const Pixel* {
    if (x < 0 || y < 0 || x >= size_ || y >= size_) return nullptr;
    return &before[static_cast<std::size_t>(y) * size_ + x];
  };
  const int dx[4] = {1, -1, 0, 0};
  const int dy[4] = {0, 0, 1, -1};
  for (int y = 0; y < size_; ++y) {
    for (int x = 0; x < size_; ++x) {
      const Pixel& self = *old(x, y);
      for (int k = 0; k < 4; ++k) {
        const Pixel* n = old(x + dx[k], y + dy[k]);
        // Empty and outline neighbours do not count, which keeps the outline one pixel wide.
        if (!n || n->material < 0) continue;
        if (self.material < 0) {
          At(x, y).material = -2;
          break;
        }
        // The line falls on the part behind, so the part in front keeps its full width. Shapes on
        // equal layers merge without a line.
        if (n->layer > self.layer) {
          At(x, y).tone = Tone::Line;
          break;
        }
      }
    }
  }
  // This needs its own pass: the first one reaches a pixel before it has marked the outline to its
  // right or below.
  for (int y = 0; y < size_; ++y) {
    for (int x = 0; x < size_; ++x) {
      Pixel& self = At(x, y);
      if (self.material < 0) continue;
      for (int k = 0; k < 4; ++k) {
        const Pixel* n = Get(x + dx[k], y + dy[k]);
        if (n && n->material == -2) self.rim = true;
      }
    }
  }
}

bool Paint::Bounds(int& left, int& top, int& right, int& bottom) const {
  left = top = size_;
  right = bottom = -1;
  for (int y = 0; y < size_; ++y) {
    for (int x = 0; x < size_; ++x) {
      if (At(x, y).material == -1) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right >= 0;
}

void Paint::RenderImage(const std::vector<Material>& materials, int shift_x, int shift_y, int cell,
                        Surface& to, int x, int y, Rgb background) const {
  for (int cy = 0; cy < cell; ++cy) {
    Rgb* row = to.Row(y + cy) + x;
    for (int cx = 0; cx < cell; ++cx) {
      const Pixel* p = Get(cx - shift_x, cy - shift_y);
      if (!p || p->material == -1) {
        row[cx] = background;
      } else if (p->material == -2) {
        row[cx] = kOutline;
      } else {
        const Material& m = materials[static_cast<std::size_t>(p->material)];
        const Rgb tones[4] = {m.highlight, m.base, m.shadow, m.line};
        Rgb colour = tones[static_cast<int>(p->tone)];
        // The rim colour is used only where it is brighter than the tone; the default black never
        // is, so it changes nothing.
        row[cx] = p->rim && Luma(m.rim) > Luma(colour) ? m.rim : colour;
      }
    }
  }
}

void Paint::RenderMask(int shift_x, int shift_y, int cell, Surface& to, int x, int y) const {
  for (int cy = 0; cy < cell; ++cy) {
    Rgb* row = to.Row(y + cy) + x;
    for (int cx = 0; cx < cell; ++cx) {
      const Pixel* p = Get(cx - shift_x, cy - shift_y);
      row[cx] = (!p || p->material == -1) ? 0xFFFFFF : 0x000000;
    }
  }
}

}  // namespace knl::sprites
