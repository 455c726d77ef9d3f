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
  // A ratio a rounding error below a whole number still counts as that number.
  return std::max(1, static_cast<int>(std::floor(device_pixel_ratio + 1e-6)));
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

  // Every game pixel becomes a square of whole device pixels, centred in the
  // client area; what is left around it stays black.
  const qreal ratio = painter.device()->devicePixelRatioF();
  const int factor = WholeFactor(ratio);
  const int left = static_cast<int>(std::floor((width() * ratio - main_.Width() * factor) / 2));
  const int top = static_cast<int>(std::floor((height() * ratio - main_.Height() * factor) / 2));
  const QRectF target(left / ratio, top / ratio, main_.Width() * factor / ratio,
                      main_.Height() * factor / ratio);
  if (target != QRectF(rect())) painter.fillRect(rect(), Qt::black);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, image);
}

}  // namespace knl
