// The application's style, the platform's own but for one thing: the icon of
// a menu bar's overflow button, which the style would read from its file at
// once, and with it load every image format plugin, as the window is built.
// That button shows only when the menus do not fit the bar, so its icon is
// read when first drawn.
#pragma once

#include <QProxyStyle>

namespace knl {

class LazyIconStyle final : public QProxyStyle {
 public:
  // The style named `key` ("fusion"...), as QStyleFactory makes it.
  explicit LazyIconStyle(const QString& key);

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

// The application's style, wrapped in a LazyIconStyle: call once, after the
// QApplication is made.
void UseLazyIconStyle();

}  // namespace knl
