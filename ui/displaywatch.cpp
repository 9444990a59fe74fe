#include "ui/displaywatch.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QString>
#include <QThread>

#include "base/exception.h"

namespace {

TDisplayWatch* gWatch = nullptr;
// Qt hands out its default handler as the previous one when none was set.
QtMessageHandler gPreviousHandler = nullptr;

// Qt 6's xcb platform words the loss so, just before its exit(1).
const char kConnectionBroke[] = "The X11 connection broke";

bool OnWindowThread() {
  QCoreApplication* core = QCoreApplication::instance();
  return core && QThread::currentThread() == core->thread();
}

}  // namespace

TDisplayWatch::TDisplayWatch(std::function<void(const std::string& reason)> onLost)
    : FOnLost(std::move(onLost)) {
  if (gWatch) throw Exception("The display is watched already");
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  FConnection = x11 ? x11->connection() : nullptr;
  if (FConnection) {
    FNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(FConnection),
                                                  QSocketNotifier::Read);
    // Qt's reader thread takes what arrives; this only looks at the state.
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(),
                     [this] { CheckConnection(); });
  }
  gWatch = this;
  gPreviousHandler = qInstallMessageHandler(MessageHandler);
}

TDisplayWatch::~TDisplayWatch() {
  qInstallMessageHandler(gPreviousHandler);
  gWatch = nullptr;
}

void TDisplayWatch::CheckConnection() {
  const int error = xcb_connection_has_error(FConnection);
  if (error != 0) FOnLost("the X connection failed with error " + std::to_string(error));
}

void TDisplayWatch::MessageHandler(QtMsgType type, const QMessageLogContext& context,
                                   const QString& text) {
  TDisplayWatch* watch = gWatch;
  if (watch && type == QtWarningMsg && text.startsWith(kConnectionBroke) && OnWindowThread())
    watch->FOnLost(text.section('\n', 0, 0).trimmed().toLocal8Bit().toStdString());
  if (gPreviousHandler) gPreviousHandler(type, context, text);
}
