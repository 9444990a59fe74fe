#include "app/vellxnet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

#include "app/main.h"
#include "base/exception.h"
#include "base/programpath.h"
#include "clock/msclock.h"
#include "ui/application.h"
#include "ui/messagebox.h"
#include "ui/sessionend.h"

namespace {

const char kModule[] = "vellxnet";

// While the QApplication is being made, Qt's messages are held back: when no
// display can be opened Qt warns a few times and then aborts, and the
// operator is better served by one clear line and exit code 1.
struct THeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
std::vector<THeldMessage>* gHeld = nullptr;
QtMessageHandler gPreviousHandler = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    gHeld->push_back({type, context.category ? context.category : "", text});
    return;
  }
  QString reason = gHeld->empty() ? text : gHeld->front().text;
  reason = reason.section('\n', 0, 0).trimmed();
  std::fprintf(stderr, "%s: cannot open the display (%s)\n", kModule,
               reason.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

// Qt's xcb platform reports a lost X connection with this warning on the
// window thread and then calls exit(1); the handler ends the run first, as
// the orderly end would have saved it.
const char kDisplayGone[] = "The X11 connection broke";

void RunMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  QCoreApplication* core = QCoreApplication::instance();
  if (type == QtWarningMsg && text.startsWith(kDisplayGone) && Application && core &&
      QThread::currentThread() == core->thread()) {
    const QString reason = text.section('\n', 0, 0).trimmed();
    Application->DisplayLost(reason.toLocal8Bit().toStdString());
  }
  if (gPreviousHandler) gPreviousHandler(type, context, text);
}

void ReleaseHeldMessages() {
  qInstallMessageHandler(RunMessageHandler);
  for (const THeldMessage& held : *gHeld) {
    const QMessageLogContext context(nullptr, 0, nullptr, held.category.c_str());
    qt_message_output(held.type, context, held.text);
  }
  delete gHeld;
  gHeld = nullptr;
}

void ReportStartupFailure(const std::string& className, const void* address,
                          const std::string& message) {
  TMessageBox::Show(StartupErrorText(className, kModule, address, message), "Application Error",
                    TMessageBox::TIcon::Stop);
}

}  // namespace

std::string StartupErrorText(const std::string& className, const std::string& module,
                             const void* address, const std::string& message) {
  char where[32];
  std::snprintf(where, sizeof where, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
  std::string text = "Exception " + className + " in module " + module + " at " + where + ".\n";
  text += message;
  if (!message.empty() && message.back() != '.') text += ".";
  text += "\n";
  return text;
}

int VellxnetMain(int, char** argv, const TStartupStep& startupStep) {
  // The program path is fixed at start-up, and from the first moment on a
  // session-end signal waits in the pipe for the orderly end.
  ProgramFilePath();
  TSessionEnd sessionEnd;

  gHeld = new std::vector<THeldMessage>;
  // A second run in one process (tests) finds its own handler installed.
  const QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
  if (previous != RunMessageHandler) gPreviousHandler = previous;
  // Qt sees only the program's name: none of its command-line options
  // (-platform, -qwindowtitle, -reverse...) may change the program. Its
  // environment variables still work.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication qtApplication(qtArgc, qtArgv);
  ReleaseHeldMessages();

  TApplication application;
  std::unique_ptr<TForm1> Form1;
  // The end of the session asks to close, like the close box, so that the
  // orderly end runs. Without a window (a failed start-up) there is only
  // the box, which the session end closes by itself.
  sessionEnd.Watch([&Form1] {
    if (Form1) Form1->close();
  });
  try {
    // The millisecond clock fixes its divisor before the window exists.
    TMsClock::System();
    Form1 = std::make_unique<TForm1>();
    if (startupStep) startupStep(*Form1);
    const int code = application.Run(*Form1);
    Form1.reset();
    return code;
  } catch (const std::exception& e) {
    // A failed start-up shows no window and restores nothing: the window
    // goes before the box, whose modal loop would otherwise run the posted
    // restore.
    Form1.reset();
    ReportStartupFailure(DemangledName(typeid(e)), &e, e.what());
  } catch (...) {
    Form1.reset();
    ReportStartupFailure("Exception", nullptr, "");
  }
  return 1;
}
