// The window's client area: shows the screen surface Main as it is.
#pragma once

#include <QWidget>

#include "gfx/surface.h"

namespace knl {

class ScreenView final : public QWidget {
 public:
  ScreenView(const Surface& main, QWidget* parent);

  // The whole factor the image is enlarged by on a device of this pixel
  // ratio: 1 up to 2, 2 up to 3, and so on.
  static int WholeFactor(qreal device_pixel_ratio);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Surface& main_;
};

}  // namespace knl
