// The window's client area: shows the screen surface Main, filling the area
// at any scale of the screen.
#pragma once

#include <QSize>
#include <QWidget>

#include "gfx/surface.h"

namespace knl {

class ScreenView final : public QWidget {
 public:
  ScreenView(const Surface& main, QWidget* parent);

  // The whole factor the image is enlarged by first, on a device of this
  // pixel ratio: the ratio rounded up (1.5 gives 2, 2 gives 2, 2.5 gives 3).
  static int WholeFactor(qreal device_pixel_ratio);
  // The client area in device pixels.
  static QSize DeviceSize(QSize logical, qreal device_pixel_ratio);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Surface& main_;
};

}  // namespace knl
