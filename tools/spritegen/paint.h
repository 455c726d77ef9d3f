// A small paint layer for one sprite cell: shapes are rasterised as shaded
// solids with a material and a layer, then outlined and turned into colours.
#pragma once

#include <vector>

#include "gfx/surface.h"

namespace knl::sprites {

struct Vec {
  float x = 0;
  float y = 0;
};

inline Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y};
}
inline Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y};
}
inline Vec operator*(Vec a, float k) {
  return {a.x * k, a.y * k};
}

// Three tones of one material and the darker line drawn where a part in front
// overlaps it. A pixel just inside the figure's outline is never darker than
// rim, so a dark material still shows its edge against a dark wall.
struct Material {
  Rgb highlight;
  Rgb base;
  Rgb shadow;
  Rgb line;
  Rgb rim = 0x000000;
};

enum class Tone : unsigned char { Highlight, Base, Shadow, Line };

// The colour of the one-pixel outline round every figure: very dark but not
// black, so it still shows where the mask lets the image through.
inline constexpr Rgb kOutline = 0x100C14;

class Paint {
 public:
  // A square work area; shapes may go anywhere in it, the cell is cut later.
  explicit Paint(int size);

  // Every shape goes to the current layer; a higher layer lies in front and
  // gets a line drawn along its edge where it covers a lower one.
  void SetLayer(int layer) { layer_ = layer; }
  // Parts further from the viewer are painted one tone darker.
  void SetFar(bool far) { far_ = far; }
  // Paints the next shapes in one tone instead of shading them (seams, folds).
  void SetFlat(bool flat, Tone tone = Tone::Base) {
    flat_ = flat;
    flat_tone_ = tone;
  }

  // A capsule from a to b whose radius goes from ra to rb.
  void Capsule(Vec a, Vec b, float ra, float rb, int material);
  // An ellipse with radii rx, ry, turned by angle degrees.
  void Ellipse(Vec centre, float rx, float ry, float angle, int material);

  // Marks the background pixels next to the figure as its outline, the
  // figure's pixels just inside it as its rim, and the pixels of a part that
  // touch a part in front of it as that part's line.
  void Outline();

  // Copies a cell-sized window of the work area, moved by (shift_x, shift_y),
  // to (x, y) of a surface: the figure in its colours on the background colour.
  void RenderImage(const std::vector<Material>& materials, int shift_x, int shift_y, int cell, Surface& to,
                   int x, int y, Rgb background) const;
  // The same window as a mask: black over the figure, white elsewhere.
  void RenderMask(int shift_x, int shift_y, int cell, Surface& to, int x, int y) const;

  // The figure's bounds in work-area pixels, outline included; false when empty.
  bool Bounds(int& left, int& top, int& right, int& bottom) const;

 private:
  struct Pixel {
    int material = -1;  // -1 empty, -2 outline
    Tone tone = Tone::Base;
    int layer = 0;
    bool rim = false;
  };
  Pixel& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * size_ + x]; }
  const Pixel& At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * size_ + x]; }
  const Pixel* Get(int x, int y) const {
    return x >= 0 && y >= 0 && x < size_ && y < size_ ? &At(x, y) : nullptr;
  }
  // Fills one pixel from a surface normal (nx, ny) in the picture plane.
  void Shade(int x, int y, float nx, float ny, int material);

  int size_;
  int layer_ = 0;
  bool far_ = false;
  bool flat_ = false;
  Tone flat_tone_ = Tone::Base;
  std::vector<Pixel> pixels_;
};

}  // namespace knl::sprites
