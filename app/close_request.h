// The window system's request to close the game's window (its close button,
// Alt+F4) while a modal box is open. The toolkit drops close requests for a
// window that a modal box blocks, so on X11 the request is caught here,
// before the toolkit sees it, and ends the program all the same.
#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>

class QWidget;

namespace knl {

class CloseRequestWatch final : public QAbstractNativeEventFilter {
 public:
  // Calls `close` for a request to close `window` that a modal box would swallow.
  CloseRequestWatch(const QWidget& window, std::function<void()> close);
  ~CloseRequestWatch() override;
  CloseRequestWatch(const CloseRequestWatch&) = delete;
  CloseRequestWatch& operator=(const CloseRequestWatch&) = delete;

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

 private:
  const QWidget& window_;
  std::function<void()> close_;
  unsigned protocols_ = 0;      // the atoms WM_PROTOCOLS and WM_DELETE_WINDOW,
  unsigned delete_window_ = 0;  // looked up once on X11
};

}  // namespace knl
