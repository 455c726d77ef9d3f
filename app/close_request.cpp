#include "app/close_request.h"

#include <QApplication>
#include <QWidget>

#ifdef KNL_HAVE_XCB
#include "app/x11_connection.h"
#endif

namespace knl {

CloseRequestWatch::CloseRequestWatch(const QWidget& window, std::function<void()> close)
    : window_(window), close_(std::move(close)) {
#ifdef KNL_HAVE_XCB
  if (xcb_connection_t* connection = X11Connection()) {
    protocols_ = X11Atom(connection, "WM_PROTOCOLS");
    delete_window_ = X11Atom(connection, "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
#endif
}

CloseRequestWatch::~CloseRequestWatch() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseRequestWatch::nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) {
#ifdef KNL_HAVE_XCB
  if (event_type != "xcb_generic_event_t" || protocols_ == XCB_ATOM_NONE) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
  const bool close_request = client->format == 32 && client->type == protocols_ &&
                             client->data.data32[0] == delete_window_ &&
                             client->window == static_cast<xcb_window_t>(window_.winId());
  // Without a modal box the toolkit passes the request on to the window itself.
  if (!close_request || !QApplication::activeModalWidget()) return false;
  close_();
  return true;
#else
  (void)event_type;
  (void)message;
  return false;
#endif
}

}  // namespace knl
