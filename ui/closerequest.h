#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>

// Keeps a close request that another program sends to a TForm (the X11
// WM_DELETE_WINDOW message) while a modal box is open: Qt drops close
// requests to windows that a modal box blocks, so this filter closes the
// form itself, whose close only asks the application to terminate. Requests
// to an unblocked window, and other platforms, are left to Qt. Installed on
// the QApplication's thread by TApplication while the xcb platform runs.
class TCloseRequestFilter : public QAbstractNativeEventFilter {
 public:
  // Interns the atoms on Qt's X connection.
  TCloseRequestFilter();
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  uint32_t FProtocols = 0;     // WM_PROTOCOLS
  uint32_t FDeleteWindow = 0;  // WM_DELETE_WINDOW
};
