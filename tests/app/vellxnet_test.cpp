// The program entry: start-up failures, the orderly end, the end of the
// session, and a start where no display can be opened. The entry runs
// in-process with its own QApplication; the real program runs as a child.
#include "base/programpath.h"
#include "app/vellxnet.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/main.h"
#include "base/exception.h"
#include "settings/settingsname.h"
#include "ui/application.h"
#include "ui/messagebox.h"

extern char** environ;

namespace {

using TEnvironment = std::map<std::string, std::optional<std::string>>;

// The real program runs from a copy in a directory of its own, so that no
// settings file beside the built program (from a run by hand) takes part.
std::unique_ptr<QTemporaryDir> gProgramDir;
std::string gProgram;

struct TOutcome {
  bool exited = false;
  int code = -1;
  int signal = 0;
  std::string errors;
};

// Whether the process catches every one of these signals yet.
bool Catches(pid_t pid, std::initializer_list<int> wanted) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    for (int s : wanted)
      if (!(mask & (1ull << (s - 1)))) return false;
    return true;
  }
  return false;
}

// Starts the program with the environment changed as given (a value of
// nullopt removes the variable); when signal is not 0, sends it once the
// program catches the session-end signals. Waits for its end.
TOutcome RunProgram(const TEnvironment& changes, int signal) {
  std::vector<std::string> variables;
  for (char** v = environ; *v; ++v) {
    const std::string entry = *v;
    if (!changes.count(entry.substr(0, entry.find('=')))) variables.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) variables.push_back(name + "=" + *value);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  std::string program = gProgram;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (failed) throw std::runtime_error("spawn");

  TOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool signalled = signal == 0;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (!signalled && Catches(pid, {SIGTERM, SIGINT, SIGHUP})) {
      kill(pid, signal);
      signalled = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
    outcome.errors.append(buffer, size_t(n));
  close(pipeFds[0]);
  outcome.exited = WIFEXITED(status);
  outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return outcome;
}

int Entry(const TStartupStep& step) {
  static char name[] = "vellxnet";
  char* argv[] = {name, nullptr};
  return VellxnetMain(1, argv, step);
}

struct TBox {
  std::string text, caption;
  TMessageBox::TIcon icon;
  bool windowVisible;
};

}  // namespace

Q_DECLARE_METATYPE(TStartupStep)
Q_DECLARE_METATYPE(std::optional<std::string>)

class VellxnetTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    gProgramDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/app_vellxnet-XXXXXX");
    QVERIFY(gProgramDir->isValid());
    gProgram = (gProgramDir->path() + "/vellxnet").toStdString();
    QVERIFY(QFile::copy(VELLXNET_PATH, QString::fromStdString(gProgram)));
  }
  void cleanupTestCase() {
    gProgramDir.reset();
    std::remove(SettingsFileName(ProgramFilePath()).c_str());
  }
  // The in-process runs keep the settings beside this test program; each
  // case starts without them.
  void init() { std::remove(SettingsFileName(ProgramFilePath()).c_str()); }
  void cleanup() { TMessageBox::SetHook({}); }

  void startupErrorText_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    const QString head = "Exception %1 in module vellxnet at 00000000DEADBEEF.\n";
    QTest::newRow("letter") << "EOutOfResources"
                            << "Not enough timers available"
                            << head.arg("EOutOfResources") + "Not enough timers available.\n";
    QTest::newRow("full stop") << "EStackInitializationFailed"
                               << "Winsock Initialization Error."
                               << head.arg("EStackInitializationFailed") +
                                      "Winsock Initialization Error.\n";
    QTest::newRow("closing parenthesis")
        << "ESocketStubError"
        << "Error on loading Winsock2 library (WS2_32.DLL)"
        << head.arg("ESocketStubError") + "Error on loading Winsock2 library (WS2_32.DLL).\n";
    QTest::newRow("exclamation") << "Exception"
                                 << "Stop!" << head.arg("Exception") + "Stop!.\n";
    QTest::newRow("empty") << "EAbort"
                           << "" << head.arg("EAbort") + "\n";
  }
  void startupErrorText() {
    QFETCH(QString, className);
    QFETCH(QString, message);
    QFETCH(QString, text);
    const std::string shown =
        StartupErrorText(className.toStdString(), "vellxnet", reinterpret_cast<void*>(0xDEADBEEF),
                         message.toStdString());
    QCOMPARE(QString::fromStdString(shown), text);
  }

  // A failure before the loop runs: the "Application Error" box, no window,
  // no OnDestroy, exit code 1.
  void startupFailure_data() {
    QTest::addColumn<TStartupStep>("failure");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("messageLine");
    QTest::newRow("no timer") << TStartupStep([](TForm1&) {
      throw EOutOfResources("Not enough timers available");
    }) << "EOutOfResources"
                              << "Not enough timers available.";
    QTest::newRow("message with full stop")
        << TStartupStep([](TForm1&) { throw Exception("Winsock Initialization Error."); })
        << "Exception"
        << "Winsock Initialization Error.";
    QTest::newRow("std::exception")
        << TStartupStep([](TForm1&) { throw std::runtime_error("bad start"); })
        << "std::runtime_error"
        << "bad start.";
    QTest::newRow("after showing the window") << TStartupStep([](TForm1& form) {
      form.show();
      throw EAbort("");
    }) << "EAbort"
                                              << "";
  }
  void startupFailure() {
    QFETCH(TStartupStep, failure);
    QFETCH(QString, className);
    QFETCH(QString, messageLine);
    std::vector<TBox> boxes;
    // The window is gone by the time the box shows; the guard turns null then.
    QPointer<TForm1> window;
    int destroyHooks = 0;
    TMessageBox::SetHook(
        [&](const std::string& text, const std::string& caption, TMessageBox::TIcon icon) {
          boxes.push_back({text, caption, icon, window && window->isVisible()});
        });
    const int code = Entry([&](TForm1& form) {
      window = &form;
      form.OnDestroy.push_back([&] { ++destroyHooks; });
      failure(form);
    });
    QCOMPARE(code, 1);
    QCOMPARE(destroyHooks, 0);
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].caption, std::string("Application Error"));
    QCOMPARE(boxes[0].icon, TMessageBox::TIcon::Stop);
    QVERIFY(!boxes[0].windowVisible);
    const QRegularExpression pattern("^Exception " + QRegularExpression::escape(className) +
                                     " in module vellxnet at [0-9A-F]{16}\\.\n" +
                                     QRegularExpression::escape(messageLine) + "\n$");
    QVERIFY2(pattern.match(QString::fromStdString(boxes[0].text)).hasMatch(),
             boxes[0].text.c_str());
  }

  // The close request and the end of the session both end in order, with
  // code 0, and run OnDestroy once.
  void orderlyEnd_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("close request") << 0;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
  }
  void orderlyEnd() {
    QFETCH(int, signal);
    int destroyHooks = 0;
    bool visibleBeforeClose = false;
    const int code = Entry([&](TForm1& form) {
      form.OnDestroy.push_back([&] { ++destroyHooks; });
      Application->Post([&form, &visibleBeforeClose, signal] {
        visibleBeforeClose = form.isVisible();
        if (signal)
          raise(signal);
        else
          form.close();
      });
    });
    QCOMPARE(code, 0);
    QCOMPARE(destroyHooks, 1);
    QVERIFY(visibleBeforeClose);
  }

  void programEndsOnSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
  }
  void programEndsOnSignal() {
    QFETCH(int, signal);
    const TOutcome outcome = RunProgram({{"QT_QPA_PLATFORM", "offscreen"}}, signal);
    QCOMPARE(outcome.signal, 0);
    QVERIFY(outcome.exited);
    QCOMPARE(outcome.code, 0);
  }

  // Qt would print several lines and abort; the program says it in one.
  void noDisplay_data() {
    QTest::addColumn<std::optional<std::string>>("display");
    QTest::newRow("DISPLAY unset") << std::optional<std::string>();
    QTest::newRow("no server there") << std::optional<std::string>(":9876");
  }
  void noDisplay() {
    QFETCH(std::optional<std::string>, display);
    const TOutcome outcome = RunProgram(
        {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}}, 0);
    QCOMPARE(outcome.signal, 0);
    QVERIFY(outcome.exited);
    QCOMPARE(outcome.code, 1);
    const QString errors = QString::fromStdString(outcome.errors);
    QCOMPARE(errors.count('\n'), 1);
    QVERIFY2(errors.startsWith("vellxnet: cannot open the display ("), qPrintable(errors));
    QVERIFY(errors.endsWith(")\n"));
  }
};

QTEST_APPLESS_MAIN(VellxnetTest)
#include "vellxnet_test.moc"
