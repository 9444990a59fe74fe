#include "app/vellxnet.h"


#include <QApplication>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

#include "app/main.h"
#include "base/exception.h"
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

void ReleaseHeldMessages() {
  qInstallMessageHandler(gPreviousHandler);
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

int VellxnetMain(int argc, char** argv, const TStartupStep& startupStep) {
  gHeld = new std::vector<THeldMessage>;
  gPreviousHandler = qInstallMessageHandler(StartupMessageHandler);
  QApplication qtApplication(argc, argv);
  ReleaseHeldMessages();

  TApplication application;
  std::unique_ptr<TForm1> Form1;
  std::unique_ptr<TSessionEnd> sessionEnd;
  // A failed start-up shows no window and restores nothing: the window goes
  // before the box, whose modal loop would otherwise run the posted restore.
  const auto abandon = [&] {
    sessionEnd.reset();
    Form1.reset();
  };
  try {
    // The millisecond clock fixes its divisor before the window exists.
    TMsClock::System();
    Form1 = std::make_unique<TForm1>();
    // The end of the session asks to close, like the close box, so that the
    // orderly end runs.
    sessionEnd = std::make_unique<TSessionEnd>([&Form1] { Form1->close(); });
    if (startupStep) startupStep(*Form1);
    return application.Run(*Form1);
  } catch (const std::exception& e) {
    abandon();
    ReportStartupFailure(DemangledName(typeid(e)), &e, e.what());
  } catch (...) {
    abandon();
    ReportStartupFailure("Exception", nullptr, "");
  }
  return 1;
}
