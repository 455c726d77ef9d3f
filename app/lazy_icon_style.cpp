#include "app/lazy_icon_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <functional>
#include <utility>

namespace knl {
namespace {

// An icon made by `make` when it is first drawn, measured or asked for a picture.
class LazyIconEngine final : public QIconEngine {
 public:
  explicit LazyIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Icon().pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  bool isNull() override { return false; }  // the style's icons all have pictures
  QString key() const override { return QStringLiteral("knl.lazy"); }
  QIconEngine* clone() const override { return new LazyIconEngine(*this); }

 private:
  QIcon& Icon() {
    if (make_) std::exchange(make_, nullptr)().swap(icon_);
    return icon_;
  }

  std::function<QIcon()> make_;
  QIcon icon_;
};

}  // namespace

LazyIconStyle::LazyIconStyle(const QString& key) : QProxyStyle(key) {}

QIcon LazyIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                  const QWidget* widget) const {
  if (icon != SP_ToolBarHorizontalExtensionButton) return QProxyStyle::standardIcon(icon, option, widget);
  // The base style is asked when the icon is drawn, with no option: the
  // widget may be gone by then.
  return QIcon(new LazyIconEngine(
      [base = QPointer<QStyle>(baseStyle()), icon] { return base ? base->standardIcon(icon) : QIcon(); }));
}

void UseLazyIconStyle() {
  QApplication::setStyle(new LazyIconStyle(QApplication::style()->name()));
}

}  // namespace knl
