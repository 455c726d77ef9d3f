#include "net/screen_pen.h"

namespace knl::net {

ScreenPen PenOf(const Surface& surface) {
  ScreenPen pen;
  pen.fore = surface.ForeColor;
  pen.fill = surface.FillColor;
  pen.back = surface.BackColor;
  pen.fill_mode = surface.FillMode == FillStyle::Solid ? 0 : 1;
  pen.x = surface.CurrentX;
  pen.y = surface.CurrentY;
  pen.font_size = surface.FontSize;
  pen.font_name = surface.FontName;
  return pen;
}

void ApplyPen(const ScreenPen& pen, Surface* surface) {
  surface->ForeColor = pen.fore;
  surface->FillColor = pen.fill;
  surface->BackColor = pen.back;
  surface->FillMode = pen.fill_mode == 0 ? FillStyle::Solid : FillStyle::Transparent;
  surface->CurrentX = pen.x;
  surface->CurrentY = pen.y;
  surface->FontSize = pen.font_size;
  surface->FontName = pen.font_name;
}

}  // namespace knl::net
