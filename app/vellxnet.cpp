#include "app/vellxnet.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QString>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "app/main.h"
#include "base/errorline.h"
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

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    gHeld->push_back({type, context.category ? context.category : "", text});
    return;
  }
  QString reason = gHeld->empty() ? text : gHeld->front().text;
  reason = reason.section('\n', 0, 0).trimmed();
  WriteErrorLine(std::string(kModule) + ": cannot open the display (" +
                 reason.toLocal8Bit().constData() + ")");
  std::_Exit(1);
}

void ReleaseHeldMessages(QtMessageHandler previous) {
  qInstallMessageHandler(previous);
  for (const THeldMessage& held : *gHeld) {
    const QMessageLogContext context(nullptr, 0, nullptr, held.category.c_str());
    qt_message_output(held.type, context, held.text);
  }
  delete gHeld;
  gHeld = nullptr;
}

// Qt and its libraries open files as they go (the X connection, plugins,
// fonts, the event loop's own wake-ups), and some of them abort or hang
// when one fails; the link and the save need a few more. Below this many
// free descriptors the program does not start.
constexpr int kDescriptorsNeeded = 32;

void RequireFreeDescriptors() {
  std::vector<int> taken;
  for (int i = 0; i < kDescriptorsNeeded; ++i) {
    const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) break;
    taken.push_back(fd);
  }
  const int free = static_cast<int>(taken.size());
  for (const int fd : taken) ::close(fd);
  if (free < kDescriptorsNeeded)
    throw EOutOfResources("Too many open files: the program needs " +
                          std::to_string(kDescriptorsNeeded) +
                          " free descriptors; the open-file limit leaves " + std::to_string(free));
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
  // A launcher's closed pipe must not end the program: every write meets
  // it as a failure instead (the link sends with MSG_NOSIGNAL as well).
  std::signal(SIGPIPE, SIG_IGN);
  KeepStandardDescriptors();
  // The program path is fixed at start-up, and from here on a session-end
  // signal waits in the pipe for the orderly end.
  ProgramFilePath();
  std::optional<TSessionEnd> sessionEnd;
  try {
    sessionEnd.emplace();
    RequireFreeDescriptors();
  } catch (const std::exception& e) {
    WriteErrorLine(std::string(kModule) + ": " + e.what());
    return 1;
  }

  gHeld = new std::vector<THeldMessage>;
  const QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
  // Qt sees only the program's name: none of its command-line options
  // (-platform, -qwindowtitle, -reverse...) may change the program. Its
  // environment variables still work.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication qtApplication(qtArgc, qtArgv);
  ReleaseHeldMessages(previous);

  TApplication application;
  std::unique_ptr<TForm1> Form1;
  // The end of the session asks to close, like the close box, so that the
  // orderly end runs. Without a window (a failed start-up) there is only
  // the box, which the session end closes by itself. A start-up that could
  // not be ended that way shows no box either.
  try {
    sessionEnd->Watch([&Form1] {
      if (Form1) Form1->close();
    });
  } catch (const std::exception& e) {
    WriteErrorLine(std::string(kModule) + ": " + e.what());
    return 1;
  }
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
