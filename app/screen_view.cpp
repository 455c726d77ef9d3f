#include "app/screen_view.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace knl {

ScreenView::ScreenView(const Surface& main, QWidget* parent) : QWidget(parent), main_(main) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int ScreenView::WholeFactor(qreal device_pixel_ratio) {
  // A ratio a rounding error off a whole number counts as that number.
  return std::max(1, static_cast<int>(std::ceil(device_pixel_ratio - 1e-6)));
}

QSize ScreenView::DeviceSize(QSize logical, qreal device_pixel_ratio) {
  return {static_cast<int>(std::lround(logical.width() * device_pixel_ratio)),
          static_cast<int>(std::lround(logical.height() * device_pixel_ratio))};
}

void ScreenView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (main_.Width() == 0 || main_.Height() == 0) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  // Main's own pixels, wrapped rather than converted: 0x00RRGGBB reads as RGB32.
  const QImage image(reinterpret_cast<const uchar*>(main_.Row(0)), main_.Width(), main_.Height(),
                     main_.Width() * static_cast<int>(sizeof(Rgb)), QImage::Format_RGB32);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);

  // At a whole scale every game pixel is a square of whole device pixels.
  const qreal ratio = painter.device()->devicePixelRatioF();
  const QSize device = DeviceSize(size(), ratio);
  const QSize enlarged = image.size() * WholeFactor(ratio);
  if (enlarged == device) {
    painter.drawImage(QRectF(rect()), image);
    return;
  }
  // In between, enlarge crisply past the client area and reduce smoothly into
  // it: a game pixel is one or two device pixels with at most one blended
  // pixel at its edge, never uneven blocks, and the picture fills the area.
  QImage shown = image.scaled(enlarged, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                     .scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  shown.setDevicePixelRatio(ratio);
  painter.drawImage(QPointF(0, 0), shown);
}

}  // namespace knl
