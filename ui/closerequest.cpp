/*
 * Looks at native X11 events before Qt does and, while a modal box is open, hands a close message
 * to the matching TForm as a QCloseEvent. The constructor looks up the two atoms once, and the
 * filter compares later messages with them. It returns false on every path, so Qt still handles
 * each event itself.
 */
#include "ui/closerequest.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "ui/form.h"

namespace {

uint32_t InternAtom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  // A failed lookup gives 0; for WM_PROTOCOLS that makes the filter pass over every event.
  if (!reply) return 0;
  const uint32_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

TCloseRequestFilter::TCloseRequestFilter() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  FProtocols = InternAtom(connection, "WM_PROTOCOLS");
  FDeleteWindow = InternAtom(connection, "WM_DELETE_WINDOW");
}

bool TCloseRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (FProtocols == 0 || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client, so it is masked off: 0xa1 & 0x7f is 33,
  // XCB_CLIENT_MESSAGE.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = static_cast<const xcb_client_message_event_t*>(message);
  if (client->format != 32 || client->type != FProtocols || client->data.data32[0] != FDeleteWindow)
    return false;
  if (!QGuiApplication::modalWindow()) return false;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* form = qobject_cast<TForm*>(widget);
    // QWidget::close would go the platform's way and be dropped again.
    if (form && form->internalWinId() == client->window) {
      // sendEvent returns only after TForm::closeEvent has run.
      QCloseEvent close;
      QCoreApplication::sendEvent(form, &close);
    }
  }
  return false;
}
