// The program entry: start-up failures, the orderly end, the end of the
// session, and a start where no display can be opened. The entry runs
// in-process with its own QApplication; the real program runs as a child.
#include "app/vellxnet.h"

#include <sys/stat.h>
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
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/main.h"
#include "base/exception.h"
#include "base/programpath.h"
#include "settings/fileio.h"
#include "settings/settingsname.h"
#include "tests/app/childrun.h"
#include "tests/app/xserver.h"
#include "tests/settings/records.h"
#include "tests/settings/testfiles.h"
#include "ui/application.h"
#include "ui/messagebox.h"

namespace {

using TEnvironment = TChildEnvironment;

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

// Waits until the program catches the signals, at most 60 s.
bool WaitUntilCatches(TChild& child, std::initializer_list<int> wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!child.Catches(wanted)) {
    if (!child.Running() || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Starts the program with the environment changed as given; when signal is
// not 0, sends it once the program catches the session-end signals. Waits
// for its end.
TOutcome RunProgram(const TEnvironment& changes, int signal) {
  TChild child(gProgram, {}, changes, {});
  if (signal) {
    WaitUntilCatches(child, {SIGTERM, SIGINT, SIGHUP});
    child.Signal(signal);
  }
  const TChildOutcome ended = child.Wait(60);
  return {ended.exited, ended.code, ended.signal, ended.err};
}

std::string ProgramSettings() {
  return SettingsFileName(gProgram);
}

// The settings file of a first run with nothing changed.
const size_t kFirstRunFileSize = 274;
const char kMainCaption[] = "Vellimo Transmit - Ethernet";
const char kBoxCaption[] = "vellxnet";

// Why a window did not come: whether the program still ran, and what it
// printed (it is ended for that).
std::string WhyNoWindow(TChild& child) {
  const bool running = child.Running();
  child.Signal(SIGKILL);
  const TChildOutcome outcome = child.Wait(10);
  return std::string(running ? "still running" : "ended") + "; it printed: " + outcome.err;
}

// The sanitizers' runtime opens descriptors of its own to check a virtual
// call, and below this limit it reports the failure path's own exception as
// broken; the plain build runs the lowest limits.
#ifdef VX_SANITIZED
constexpr unsigned kLowestSanitizedLimit = 9;
#else
constexpr unsigned kLowestSanitizedLimit = 0;
#endif

// ListBox1's first line in the window, inside the list's border.
const int kFirstLineX = 83, kFirstLineY = 146, kFirstLineWidth = 110, kFirstLineHeight = 14;

// Waits until the child has ended, at most timeoutMs.
bool EndsWithin(TChild& child, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (child.Running()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int Entry(const TStartupStep& step, std::vector<std::string> arguments = {}) {
  arguments.insert(arguments.begin(), "vellxnet");
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  return VellxnetMain(int(arguments.size()), argv.data(), step);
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
    // Reachable for the unprivileged runs.
    QVERIFY(::chmod(gProgramDir->path().toLocal8Bit().constData(), 0777) == 0);
    QVERIFY(::chmod(gProgram.c_str(), 0755) == 0);
  }
  void cleanupTestCase() {
    gProgramDir.reset();
    std::remove(SettingsFileName(ProgramFilePath()).c_str());
  }
  // The in-process runs keep the settings beside this test program; each
  // case starts without them.
  void init() {
    std::remove(SettingsFileName(ProgramFilePath()).c_str());
    if (!gProgram.empty()) std::remove(ProgramSettings().c_str());
  }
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
  // A signal at any moment from the start ends the program in order. The
  // child starts with the signals blocked, so one sent before the program's
  // first instruction waits for it instead of being lost to the loader.
  void signalFromTheStart_data() {
    QTest::addColumn<int>("delayMs");
    QTest::newRow("0 ms") << 0;
    QTest::newRow("20 ms") << 20;
    QTest::newRow("100 ms") << 100;
    QTest::newRow("400 ms") << 400;
    QTest::newRow("1500 ms") << 1500;
  }
  void signalFromTheStart() {
    QFETCH(int, delayMs);
    TChild child(gProgram, {}, {{"QT_QPA_PLATFORM", "offscreen"}},
                 {.unprivileged = false,
                  .blockedSignals = {SIGTERM, SIGINT, SIGHUP},
                  .ignoredSignals = {},
                  .fileLimit = 0,
                  .stderrTo = TChild::TOptions::TStderr::Collected});
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    child.Signal(SIGTERM);
    const TChildOutcome outcome = child.Wait(60);
    QVERIFY2(outcome.exited, qPrintable(QString("signal %1").arg(outcome.signal)));
    QCOMPARE(outcome.code, 0);
    QCOMPARE(ReadBytes(ProgramSettings()).size(), kFirstRunFileSize);
  }

  // Qt's command-line options change nothing.
  void qtOptionsIgnored() {
    QString caption;
    bool rightToLeft = true, boxLeftToRight = false;
    const int code = Entry(
        [&](TForm1& form) {
          Application->Post([&] {
            caption = form.windowTitle();
            rightToLeft = QGuiApplication::isRightToLeft();
            boxLeftToRight = form.CheckBox1->layoutDirection() == Qt::LeftToRight &&
                             !form.CheckBox1->isRightToLeft();
            form.close();
          });
        },
        {"-qwindowtitle", "Foo", "-reverse", "-qwindowgeometry", "200x150+10+10"});
    QCOMPARE(code, 0);
    QCOMPARE(caption, QString(kMainCaption));
    QVERIFY(!rightToLeft);
    QVERIFY(boxLeftToRight);
  }

  // A box open at the start (the settings file cannot be read), then the end
  // of the session: the box closes as its OK would, the orderly end runs
  // within 2 s, and its failed save is one line on stderr.
  void signalWhileBoxIsOpen_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("mode");
    QTest::newRow("SIGTERM, unreadable") << SIGTERM << 0200;
    QTest::newRow("SIGHUP, unreadable") << SIGHUP << 0200;
    QTest::newRow("SIGINT, unreadable") << SIGINT << 0200;
    QTest::newRow("SIGTERM, neither readable nor writable") << SIGTERM << 0;
  }
  void signalWhileBoxIsOpen() {
    QFETCH(int, signal);
    QFETCH(int, mode);
    if (!TXServer::Available()) QSKIP("needs Xvfb and xdotool");
    TXServer x;
    const std::string settings = ProgramSettings();
    const std::string before = "not a settings file";
    { std::ofstream(settings, std::ios::binary) << before; }
    GiveToUnprivileged(settings);
    QVERIFY(::chmod(settings.c_str(), mode_t(mode)) == 0);
    TChild child(gProgram, {}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.Display()}},
                 {.unprivileged = true,
                  .blockedSignals = {},
                  .ignoredSignals = {},
                  .fileLimit = 0,
                  .stderrTo = TChild::TOptions::TStderr::Collected});
    if (!x.WaitForWindow(kBoxCaption, 30000))
      QFAIL(qPrintable(QString::fromStdString("no box at the start: " + WhyNoWindow(child))));
    QVERIFY(child.Running());
    const auto sent = std::chrono::steady_clock::now();
    child.Signal(signal);
    QVERIFY2(EndsWithin(child, 2000), "still running 2 s after the signal");
    qInfo("ended %lld ms after the signal",
          static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - sent)
                                     .count()));
    const TChildOutcome outcome = child.Wait(10);
    QVERIFY(outcome.exited);
    QCOMPARE(outcome.code, 0);
    const QString errors = QString::fromStdString(outcome.err);
    QVERIFY2(errors.contains(QRegularExpression("(^|\\n)vellxnet: Cannot (open|create) file "
                                                "[^\\n]*vellxnet\\.settings\\.\\n")),
             qPrintable(errors));
    QVERIFY(::chmod(settings.c_str(), 0600) == 0);
    QCOMPARE(ReadBytes(settings), before);
  }

  // A close request while the box is open is kept: after OK the program
  // ends in order.
  void closeRequestWhileBoxIsOpen() {
    if (!TXServer::Available()) QSKIP("needs Xvfb and xdotool");
    TXServer x;
    const std::string settings = ProgramSettings();
    { std::ofstream(settings, std::ios::binary) << "x"; }
    GiveToUnprivileged(settings);
    QVERIFY(::chmod(settings.c_str(), 0) == 0);
    TChild child(gProgram, {}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.Display()}},
                 {.unprivileged = true,
                  .blockedSignals = {},
                  .ignoredSignals = {},
                  .fileLimit = 0,
                  .stderrTo = TChild::TOptions::TStderr::Collected});
    const uint32_t box = x.WaitForWindow(kBoxCaption, 30000);
    if (!box)
      QFAIL(qPrintable(QString::fromStdString("no box at the start: " + WhyNoWindow(child))));
    const uint32_t window = x.WaitForWindow(kMainCaption, 5000);
    QVERIFY(window);
    // Readable again, so that the save at the end opens no second box.
    QVERIFY(::chmod(settings.c_str(), 0600) == 0);
    x.RequestClose(window);
    // The box stays until someone presses OK.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QVERIFY(child.Running());
    QVERIFY(!x.FindWindows(kBoxCaption).empty());
    // OK by the keyboard; a busy machine may drop a focus change, so again
    // until the box has gone.
    const auto pressBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      x.PressKey(box, "Return");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } while (!x.FindWindows(kBoxCaption).empty() && std::chrono::steady_clock::now() < pressBy);
    QVERIFY2(x.FindWindows(kBoxCaption).empty(), "the box did not take OK");
    const bool ended = EndsWithin(child, 10000);
    const TChildOutcome outcome = child.Wait(ended ? 10 : 0);
    QVERIFY2(ended, qPrintable("still running after OK: " + QString::fromStdString(outcome.err)));
    QVERIFY(outcome.exited);
    QCOMPARE(outcome.code, 0);
  }

  // The X server goes away while the program runs with a changed list:
  // the save runs first, then one line says what became of it, and the
  // program ends with code 0, whatever Qt may log and wherever stderr goes.
  void xServerGone_data() {
    QTest::addColumn<QString>("loggingRules");
    QTest::addColumn<int>("stderrTo");
    QTest::addColumn<bool>("saveFails");
    using TStderr = TChild::TOptions::TStderr;
    QTest::newRow("saved") << "" << int(TStderr::Collected) << false;
    QTest::newRow("Qt's warnings silenced")
        << "*.warning=false" << int(TStderr::Collected) << false;
    QTest::newRow("stderr's reader gone") << "" << int(TStderr::ReaderGone) << false;
    QTest::newRow("stderr closed") << "" << int(TStderr::Closed) << false;
    QTest::newRow("the save fails") << "" << int(TStderr::Collected) << true;
  }
  void xServerGone() {
    QFETCH(QString, loggingRules);
    QFETCH(int, stderrTo);
    QFETCH(bool, saveFails);
    if (!TXServer::Available()) QSKIP("needs Xvfb and xdotool");
    TXServer x;
    const std::string settings = ProgramSettings();
    const std::string key = "Form1\\Persist1";
    const std::string before = SettingsFile(BinaryRecord("ListBox1_Items", key, EmptyListValue()) +
                                            TextRecord("CheckBox1_Checked", key, "False"));
    if (saveFails) {
      // Readable, so the restore opens no box, and not writable.
      { std::ofstream(settings, std::ios::binary) << before; }
      GiveToUnprivileged(settings);
      QVERIFY(::chmod(settings.c_str(), 0400) == 0);
    }
    TEnvironment environment{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.Display()}};
    if (!loggingRules.isEmpty()) environment["QT_LOGGING_RULES"] = loggingRules.toStdString();
    TChild child(gProgram, {}, environment,
                 {.unprivileged = true,
                  .blockedSignals = {},
                  .ignoredSignals = {},
                  .fileLimit = 0,
                  .stderrTo = TChild::TOptions::TStderr(stderrTo)});
    const uint32_t window = x.WaitForWindow(kMainCaption, 30000);
    if (!window) QFAIL(qPrintable(QString::fromStdString("no window: " + WhyNoWindow(child))));
    // Enter clicks Add, the focused default button: "0.0.0.0" is added;
    // the kill waits until the list shows it.
    x.PressKey(window, "Return");
    QVERIFY2(x.WaitForDarkPixel(window, kFirstLineX, kFirstLineY, kFirstLineWidth, kFirstLineHeight,
                                20000),
             "the list never showed the added line");
    x.Kill();
    QVERIFY2(EndsWithin(child, 10000), "still running after the X server went");
    const TChildOutcome outcome = child.Wait(10);
    QVERIFY(outcome.exited);
    QCOMPARE(outcome.code, 0);
    QVERIFY(::chmod(settings.c_str(), 0600) == 0);
    if (saveFails) {
      QCOMPARE(ReadBytes(settings), before);
    } else {
      QCOMPARE(ReadBytes(settings),
               SettingsFile(BinaryRecord("ListBox1_Items", key, ShortLinesValue({"0.0.0.0"})) +
                            TextRecord("CheckBox1_Checked", key, "False")));
    }
    if (stderrTo != int(TChild::TOptions::TStderr::Collected)) return;
    const QString errors = QString::fromStdString(outcome.err);
    QCOMPARE(errors.count(QRegularExpression("^vellxnet: ", QRegularExpression::MultilineOption)),
             1);
    const QString end = saveFails ? "the settings are not saved: Cannot create file " +
                                        QString::fromStdString(settings) + "."
                                  : "the settings are saved";
    QVERIFY2(
        errors.contains(QRegularExpression("(^|\\n)vellxnet: the display is gone \\([^\\n]+\\); " +
                                           QRegularExpression::escape(end) + "\\n")),
        qPrintable(errors));
  }

  // Started as nohup starts it (SIGHUP ignored), or as a background job of
  // a shell without job control (SIGINT ignored too): those signals change
  // nothing, and SIGTERM still gives the orderly end.
  void inheritedIgnoredSignals_data() {
    QTest::addColumn<QList<int>>("ignored");
    QTest::newRow("nohup") << QList<int>{SIGHUP};
    QTest::newRow("nohup in the background") << QList<int>{SIGHUP, SIGINT};
    QTest::newRow("SIGTERM ignored as well") << QList<int>{SIGHUP, SIGINT, SIGTERM};
  }
  void inheritedIgnoredSignals() {
    QFETCH(QList<int>, ignored);
    TChild child(gProgram, {}, {{"QT_QPA_PLATFORM", "offscreen"}},
                 {.unprivileged = false,
                  .blockedSignals = {},
                  .ignoredSignals = std::vector<int>(ignored.begin(), ignored.end()),
                  .fileLimit = 0,
                  .stderrTo = TChild::TOptions::TStderr::Collected});
    QVERIFY(WaitUntilCatches(child, {SIGTERM}));
    for (const int signal : {SIGHUP, SIGINT}) {
      const bool keptIgnored = ignored.contains(signal);
      QCOMPARE(child.Ignores({signal}), keptIgnored);
      QCOMPARE(child.Catches({signal}), !keptIgnored);
    }
    for (const int signal : ignored)
      if (signal != SIGTERM) child.Signal(signal);
    // Nothing to wait for but time: the signals would end it at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QVERIFY(child.Running());
    child.Signal(SIGTERM);
    const TChildOutcome outcome = child.Wait(60);
    QVERIFY(outcome.exited);
    QCOMPARE(outcome.code, 0);
    QCOMPARE(ReadBytes(ProgramSettings()).size(), kFirstRunFileSize);
  }

  // A second SIGTERM while the first one's end runs: still the orderly end
  // with code 0 and the saved file, never the signal's own status.
  // The last row sends the second signal the moment the program stops
  // catching the first, if it ever does before it ends.
  void secondSignalDuringTheEnd_data() {
    QTest::addColumn<int>("gapMs");
    for (int gap = 0; gap <= 10; ++gap) QTest::addRow("%d ms", gap) << gap;
    QTest::newRow("when it stops catching") << -1;
  }
  void secondSignalDuringTheEnd() {
    QFETCH(int, gapMs);
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::remove(ProgramSettings().c_str());
      TChild child(gProgram, {}, {{"QT_QPA_PLATFORM", "offscreen"}}, {});
      QVERIFY(WaitUntilCatches(child, {SIGTERM}));
      child.Signal(SIGTERM);
      if (gapMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        child.Signal(SIGTERM);
      } else {
        while (child.Running() && child.Catches({SIGTERM})) {
        }
        child.Signal(SIGTERM);
      }
      const TChildOutcome outcome = child.Wait(60);
      QVERIFY2(outcome.exited, qPrintable(QString("signal %1").arg(outcome.signal)));
      QCOMPARE(outcome.code, 0);
      QCOMPARE(ReadBytes(ProgramSettings()).size(), kFirstRunFileSize);
    }
  }

  // With too few descriptors the program says so in one line and ends with
  // code 1 (no abort, no hang, whatever signals come meanwhile); with
  // enough, it runs and ends in order on SIGTERM.
  void openFileLimit_data() {
    QTest::addColumn<unsigned>("limit");
    QTest::addColumn<bool>("runs");
    for (const unsigned limit : {4u, 6u, 9u, 12u})
      if (limit >= kLowestSanitizedLimit) QTest::addRow("%u", limit) << limit << false;
    QTest::newRow("64") << 64u << true;
  }
  void openFileLimit() {
    QFETCH(unsigned, limit);
    QFETCH(bool, runs);
    // Two signals wait for the program's first instruction.
    TChild child(gProgram, {}, {{"QT_QPA_PLATFORM", "offscreen"}},
                 {.unprivileged = false,
                  .blockedSignals = runs ? std::vector<int>{} : std::vector<int>{SIGTERM, SIGHUP},
                  .ignoredSignals = {},
                  .fileLimit = limit,
                  .stderrTo = TChild::TOptions::TStderr::Collected});
    if (runs) {
      QVERIFY(WaitUntilCatches(child, {SIGTERM}));
      child.Signal(SIGTERM);
    } else {
      child.Signal(SIGTERM);
      child.Signal(SIGHUP);
    }
    const TChildOutcome outcome = child.Wait(60);
    QVERIFY2(outcome.exited, qPrintable(QString("signal %1").arg(outcome.signal)));
    const QString errors = QString::fromStdString(outcome.err);
    if (runs) {
      QCOMPARE(outcome.code, 0);
      QCOMPARE(ReadBytes(ProgramSettings()).size(), kFirstRunFileSize);
      return;
    }
    QCOMPARE(outcome.code, 1);
    QCOMPARE(errors.count('\n'), 1);
    QVERIFY2(errors.contains(QRegularExpression("^vellxnet: .*Too many open files")),
             qPrintable(errors));
    QVERIFY(!FileExists(ProgramSettings()));
  }
};

QTEST_APPLESS_MAIN(VellxnetTest)
#include "vellxnet_test.moc"
