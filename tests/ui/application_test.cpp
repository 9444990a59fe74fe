// The application object: title, exception boxes, the message loop, Run and
// the orderly end.
#include "ui/application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/exception.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/messagebox.h"
#include "ui/timer.h"

// QTest can store a column only of a type the Qt meta-type system knows. The macro has to stand at
// global scope, ahead of the addColumn that uses it.
Q_DECLARE_METATYPE(std::function<void()>)

namespace {

// Shows that the silent treatment covers classes derived from EAbort too.
class EAbortChild : public EAbort {
 public:
  using EAbort::EAbort;
};

// Holds copies of what the box showed, because the box may be gone by the time a test compares.
struct TSeenBox {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
};

// Finds the real modal box while it is open, records it, keeps it open for
// holdMs and then presses its OK button.
class TBoxCloser {
 public:
  // Starts polling at once, so it has to exist before the box opens. The timer also fires inside
  // the box's own event loop, which is how the box gets pressed while the code that opened it is
  // still waiting.
  explicit TBoxCloser(int holdMs, std::function<void()> onOpen = {},
                      std::function<void()> onClose = {})
      : FHoldMs(holdMs), FOnOpen(std::move(onOpen)), FOnClose(std::move(onClose)) {
    FPoll.setInterval(10);
    QObject::connect(&FPoll, &QTimer::timeout, [this] { Poll(); });
    FPoll.start();
  }
  std::vector<TSeenBox> Seen;
  int Closed = 0;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // A new pointer means a new box: it is recorded once and its clock starts. Later polls of the
    // same box just check the time.
    if (box != FCurrent) {
      FCurrent = box;
      FOpenedAt.start();
      Seen.push_back(
          {box->text(), box->windowTitle(), box->icon(), static_cast<int>(box->buttons().size())});
      if (FOnOpen) FOnOpen();
    }
    // With a hold of 0 this is already true in the poll that found the box.
    if (FOpenedAt.elapsed() >= FHoldMs) {
      if (FOnClose) FOnClose();
      // The state is brought up to date before the click, since the click ends the box. Forgetting
      // the pointer also lets a later box at the same address count as new.
      FCurrent = nullptr;
      ++Closed;
      box->button(QMessageBox::Ok)->click();
    }
  }
  int FHoldMs;
  std::function<void()> FOnOpen, FOnClose;
  QTimer FPoll;
  QMessageBox* FCurrent = nullptr;
  QElapsedTimer FOpenedAt;
};

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    FBoxes.clear();
    FApplication = std::make_unique<TApplication>();
  }
  void cleanup() {
    TMessageBox::SetHook({});
    TMessageBox::SetUnattended(false);
    FApplication.reset();
  }

  // The title is the last path part up to its first dot, so "my.sync.exe" gives "my". The first
  // letter keeps its case and the rest turns small, also outside ASCII: "vELLX" becomes "vellx",
  // "ÄÖÜ" becomes "Äöü".
  void titleFromPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("upper case") << "/opt/RUDUZUVOR.EXE"
                                << "Ruduzuvor";
    QTest::newRow("several dots") << "/home/op/my.sync.exe"
                                  << "my";
    QTest::newRow("no dot") << "/usr/local/bin/vellxnet"
                            << "vellxnet";
    QTest::newRow("dot in directory") << "/a.b/VellXNet"
                                      << "Vellxnet";
    QTest::newRow("first kept") << "/x/vELLX"
                                << "vellx";
    QTest::newRow("non-ASCII") << QString::fromUtf8("/x/ÄÖÜ.bin") << QString::fromUtf8("Äöü");
    QTest::newRow("single letter") << "/x/Q"
                                   << "Q";
  }
  void titleFromPath() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(TApplication::TitleFromPath(path), title);
  }

  void titleOfThisProgram() { QCOMPARE(Application->Title(), QString("ui_application_test")); }

  // A full stop is added when the last character sorts after the full stop itself. Letters,
  // digits, colon and question mark do, and so does the slash, its direct neighbour at 0x2F.
  // Blank, exclamation mark and closing parenthesis sort before it and stay as they are. The last
  // row ends in byte 0xA9, which is negative as a signed char yet must count as sorting after.
  // Empty text stays empty.
  void boxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Connect timed out"
                            << "Connect timed out.";
    QTest::newRow("digit") << "Error 10061"
                           << "Error 10061.";
    QTest::newRow("colon") << "Cannot open file:"
                           << "Cannot open file:.";
    QTest::newRow("question mark") << "Why?"
                                   << "Why?.";
    QTest::newRow("full stop") << "Already connected."
                               << "Already connected.";
    QTest::newRow("exclamation") << "Stop!"
                                 << "Stop!";
    QTest::newRow("parenthesis") << "List index out of bounds (3)"
                                 << "List index out of bounds (3)";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "Oops "
                           << "Oops ";
    QTest::newRow("slash sorts after") << "a/"
                                       << "a/.";
    QTest::newRow("non-ASCII letter")
        << QString::fromUtf8("Zürich é") << QString::fromUtf8("Zürich é.");
  }
  void boxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(TApplication::BoxText(message.toStdString())), shown);
  }

  // What escapes a handler: the box's text, or no box at all.
  void escapingException_data() {
    QTest::addColumn<std::function<void()>>("handler");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("Exception") << std::function<void()>([] {
      throw EOutOfResources("Not enough timers available");
    }) << QStringList{"Not enough timers available."};
    QTest::newRow("std::exception")
        << std::function<void()>([] { throw std::runtime_error("bad thing"); })
        << QStringList{"bad thing."};
    // A thrown int carries no message, so a set text is shown in its place.
    QTest::newRow("anything") << std::function<void()>([] { throw 42; })
                              << QStringList{"Unknown exception."};
    QTest::newRow("EAbort") << std::function<void()>([] { throw EAbort("silent"); })
                            << QStringList{};
    QTest::newRow("from EAbort") << std::function<void()>([] { throw EAbortChild("silent"); })
                                 << QStringList{};
    QTest::newRow("none") << std::function<void()>([] {}) << QStringList{};
  }
  // The hook takes the place of the real box, so the test runs on without anyone pressing a
  // button.
  void escapingException() {
    QFETCH(std::function<void()>, handler);
    QFETCH(QStringList, boxes);
    HookBoxes();
    Application->Invoke(handler);
    // The box waits until the failing handler has returned to the loop.
    QCOMPARE(FBoxes.size(), 0);
    Application->ProcessMessages();
    QCOMPARE(FBoxes, boxes);
  }

  // The real box: title as caption, the stop icon, one OK button.
  void realBox() {
    TBoxCloser closer(0);
    Application->Invoke([] { throw Exception("Cannot create file /x/vellxnet.settings"); });
    // Keeps running the event loop while it waits; without that neither the waiting box nor the
    // closer's timer would get a turn.
    QTRY_COMPARE(closer.Closed, 1);
    // QCOMPARE wants both sides to have the same type, hence the size_t.
    QCOMPARE(closer.Seen.size(), size_t(1));
    QCOMPARE(closer.Seen[0].text, QString("Cannot create file /x/vellxnet.settings."));
    QCOMPARE(closer.Seen[0].caption, QString("ui_application_test"));
    QCOMPARE(closer.Seen[0].icon, QMessageBox::Critical);
    QCOMPARE(closer.Seen[0].buttons, 1);
  }

  // A timer whose tick failed goes on ticking while the box is open, and so
  // does another one.
  void ticksWhileBoxIsOpen() {
    int failing = 0, other = 0;
    int failingAtOpen = 0, otherAtOpen = 0, failingAtClose = 0, otherAtClose = 0;
    TTimer failingTimer, otherTimer;
    failingTimer.SetInterval(100);
    otherTimer.SetInterval(100);
    failingTimer.SetOnTimer([&] {
      // Just the first tick throws. If later ones did too, further boxes would spoil the count of
      // one.
      if (++failing == 1) throw Exception("tick failed");
    });
    otherTimer.SetOnTimer([&] { ++other; });
    // The box stays open for 1500 ms, time for about 15 ticks of 100 ms. Asking for 4 proves that
    // the timers run and leaves room for a slow machine.
    TBoxCloser closer(
        1500, [&] { failingAtOpen = failing, otherAtOpen = other; },
        [&] { failingAtClose = failing, otherAtClose = other; });
    QTRY_VERIFY_WITH_TIMEOUT(closer.Closed == 1, 20000);
    QCOMPARE(closer.Seen.size(), size_t(1));
    QCOMPARE(closer.Seen[0].text, QString("tick failed."));
    QVERIFY2(failingAtClose - failingAtOpen >= 4,
             qPrintable(QString::number(failingAtClose - failingAtOpen)));
    QVERIFY2(otherAtClose - otherAtOpen >= 4,
             qPrintable(QString::number(otherAtClose - otherAtOpen)));
  }

  // Terminate puts a request in line with the posted calls and doesn't set the flag itself, which
  // is why Terminated is still false before the messages are handled. The call posted behind the
  // request runs as well, unlike in Run.
  void processMessages() {
    int calls = 0;
    Application->Post([&] { ++calls; });
    Application->Terminate();
    Application->Post([&] { ++calls; });
    QVERIFY(!Application->Terminated());
    TTimer slow;
    // The tick is due after 3000 ms and the limit below is 2000, so a ProcessMessages that waited
    // for the timer would fail.
    slow.SetInterval(3000);
    slow.SetOnTimer([] {});
    QElapsedTimer clock;
    clock.start();
    Application->ProcessMessages();
    // Everything waiting is handled, the quit request only sets the flag, and
    // nothing waits for the timer.
    QCOMPARE(calls, 2);
    QVERIFY(Application->Terminated());
    QVERIFY(clock.elapsed() < 2000);
  }

  // close() is refused and the form stays on screen. The refusal sends a quit request, so the flag
  // changes only when messages are next handled.
  void closeRequestOnlyTerminates() {
    TForm form;
    form.show();
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QVERIFY(!Application->Terminated());
    Application->ProcessMessages();
    QVERIFY(Application->Terminated());
    QVERIFY(form.isVisible());
  }

  // A close request while a handler lets messages be handled: the handler runs
  // to its end (ticks served inside it), then the loop ends once.
  void closeDuringHandler() {
    TForm form;
    QStringList log;
    int ticksInside = 0;
    bool inside = false, terminatedInside = false, visibleAtEnd = false;
    TTimer* ticker = form.Create<TTimer>();
    ticker->SetInterval(20);
    ticker->SetOnTimer([&] {
      if (inside) ++ticksInside;
    });
    form.OnDestroy.push_back([&] { log << "destroy"; });
    // Handles messages for ms, or until done says so.
    auto pump = [&](int ms, const std::function<bool()>& done = {}) {
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < ms && !(done && done())) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    Application->Post([&] {
      inside = true;
      log << "start";
      form.close();
      pump(5000, [&] { return Application->Terminated() && ticksInside > 0; });
      terminatedInside = Application->Terminated();
      form.close();
      pump(200);  // the second request must not hide the window either
      visibleAtEnd = form.isVisible();
      log << "end";
      inside = false;
    });
    Application->Post([&] { log << "after"; });
    QCOMPARE(Application->Run(form), 0);
    QVERIFY(terminatedInside);
    QVERIFY(visibleAtEnd);
    QVERIFY(ticksInside > 0);
    // The call posted behind the handler ran inside it; nothing ran after it.
    QCOMPARE(log, QStringList({"start", "after", "end", "destroy"}));
  }

  // The quit request taken by the loop itself ends it at once: what was
  // posted behind it does not run.
  void quitInLoopEndsAtOnce() {
    // The same order of posting as in processMessages, but here the loop itself meets the request,
    // and "behind" must be missing from the log.
    TForm form;
    QStringList log;
    form.OnDestroy.push_back([&] { log << "destroy"; });
    Application->Post([&] { log << "before"; });
    Application->Terminate();
    Application->Post([&] { log << "behind"; });
    QCOMPARE(Application->Run(form), 0);
    QCOMPARE(log, QStringList({"before", "destroy"}));
  }

  // Terminated before the run, the loop still takes its first turn.
  void terminatedBeforeRun() {
    TForm form;
    QStringList log;
    form.OnDestroy.push_back([&] { log << "destroy"; });
    Application->Terminate();
    // Turns the waiting request into the flag, so that Run starts with it set and no request left
    // in line.
    Application->ProcessMessages();
    QVERIFY(Application->Terminated());
    Application->Post([&] { log << "restore"; });
    Application->Post([&] { log << "behind"; });
    // One turn handles one call: "restore" runs, then the flag ends the loop before "behind" gets
    // its turn.
    QCOMPARE(Application->Run(form), 0);
    QCOMPARE(log, QStringList({"restore", "destroy"}));
  }

  void runShowStates_data() {
    QTest::addColumn<int>("showState");
    QTest::addColumn<int>("expected");
    QTest::newRow("default") << 10 << int(Qt::WindowNoState);
    QTest::newRow("normal") << 1 << int(Qt::WindowNoState);
    QTest::newRow("maximized") << 3 << int(Qt::WindowMaximized);
    QTest::newRow("minimized") << 7 << int(Qt::WindowMinimized);
  }
  void runShowStates() {
    QFETCH(int, showState);
    QFETCH(int, expected);
    TForm form;
    form.SetClientSize(333, 302);
    TButton* created = form.Create<TButton>(form.Client());
    TButton* first = form.Create<TButton>(form.Client());
    first->move(0, 40);
    form.SetTabOrder({first, created});
    int state = -1;
    bool active = false, centred = false, normalAfterRestore = false;
    QWidget* focus = nullptr;
    Application->Post([&] {
      // A minimized window does not become active: its state and its focus instead.
      if (showState != 7)
        (void)QTest::qWaitForWindowActive(&form);
      else
        (void)QTest::qWaitFor(
            [&] { return (form.windowState() & Qt::WindowMinimized) && form.focusWidget(); });
      state = int(form.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
      active = form.isActiveWindow();
      focus = form.focusWidget();
      const QPoint offset =
          form.frameGeometry().center() - form.screen()->availableGeometry().center();
      // Placed before the window manager's frame is known: centred up to it.
      const QSize frame = form.frameGeometry().size() - form.size();
      centred = std::abs(offset.x()) <= frame.width() / 2 + 1 &&
                std::abs(offset.y()) <= frame.height() / 2 + 1;
      if (showState == 7) {
        form.showNormal();
        normalAfterRestore = form.windowState() == Qt::WindowNoState && form.isVisible();
      }
      form.close();
    });
    QCOMPARE(Application->Run(form, showState), 0);
    QCOMPARE(state, expected);
    QCOMPARE(focus, first);
    // Whether a minimized window counts as active is the platform's matter.
    if (showState != 7) QVERIFY(active);
    if (expected == Qt::WindowNoState) QVERIFY(centred);
    if (showState == 7) QVERIFY(normalAfterRestore);
  }

  // A call posted before the run comes first in the loop, before any tick,
  // even of a timer that is overdue.
  void postedCallsBeforeFirstTick() {
    TForm form;
    QStringList log;
    TTimer* timer = form.Create<TTimer>();
    // With an interval of 1 ms and the sleep of 100 ms further down, during which no events are
    // handled, the tick is long due when Run starts.
    timer->SetInterval(1);
    timer->SetOnTimer([&] {
      log << "tick";
      // Stops the timer at its first tick, so that the log holds one "tick" however long closing
      // takes.
      timer->SetEnabled(false);
      form.close();
    });
    Application->Post([&] { log << "first"; });
    Application->Post([&] { log << "second"; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QCOMPARE(Application->Run(form), 0);
    QCOMPARE(log, QStringList({"first", "second", "tick"}));
  }

  // The orderly end: hidden, the hooks (a failing one reported at once, the
  // next one still run), then the components, last created first.
  void orderlyEnd() {
    // On the heap and deleted at the very end: the log is compared before that, so the destroyed
    // entries can come only from Run, which leaves the form object itself to its owner.
    auto* form = new TForm;
    QStringList log;
    // The name is captured by value because the parameter is gone when the signal fires; the log
    // outlives the components and is captured by reference.
    auto watch = [&](QObject* component, const QString& name) {
      component->setObjectName(name);
      QObject::connect(component, &QObject::destroyed,
                       [&log, name] { log << "destroyed " + name; });
    };
    watch(form->Create<TButton>(form->Client()), "first");
    // Created between the two buttons, to show that one reverse order covers controls and timers
    // alike.
    TTimer* timer = form->Create<TTimer>();
    timer->SetInterval(50);
    timer->SetOnTimer([] {});
    watch(timer, "timer");
    watch(form->Create<TButton>(form->Client()), "last");
    // Logs at the moment a box would open. Its entry between hook1 and hook2 shows that the
    // failure is reported before the next hook runs, and not posted for a loop that has already
    // ended.
    TMessageBox::SetHook([&](const std::string& text, const std::string&, TMessageBox::TIcon) {
      log << QString("box %1 visible=%2").arg(QString::fromStdString(text)).arg(form->isVisible());
    });
    form->OnDestroy.push_back([&] {
      log << QString("hook1 visible=%1").arg(form->isVisible());
      throw Exception("Cannot create file x");
    });
    form->OnDestroy.push_back([&] { log << "hook2"; });
    // Posted, so that the request to close arrives once Run is under way.
    Application->Post([&] { form->close(); });
    QCOMPARE(Application->Run(*form), 0);
    QCOMPARE(log, QStringList({"hook1 visible=0", "box Cannot create file x. visible=0", "hook2",
                               "destroyed last", "destroyed timer", "destroyed first"}));
    delete form;
  }

  // What a lost display leaves: the save runs once a save is due, then the
  // line says how it went. Inside the restore there is nothing to save yet;
  // after the orderly end the line tells that end's save.
  void lostDisplayLine_data() {
    QTest::addColumn<int>("moment");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<int>("savesBy");
    QTest::addColumn<QString>("end");
    const QString failed = "the settings are not saved: Cannot create file x.";
    QTest::newRow("inside the restore") << kInsideRestore << false << 0 << "nothing to save yet";
    QTest::newRow("inside a box the restore opens")
        << kInsideRestoreBox << false << 0 << "nothing to save yet";
    QTest::newRow("after the restore") << kAfterRestore << false << 1 << "the settings are saved";
    QTest::newRow("after the restore, the save fails") << kAfterRestore << true << 1 << failed;
    QTest::newRow("after the restore failed")
        << kAfterFailedRestore << false << 1 << "the settings are saved";
    QTest::newRow("in the box of the orderly end's failed save")
        << kInEndBox << true << 1 << failed;
  }
  void lostDisplayLine() {
    QFETCH(int, moment);
    QFETCH(bool, saveFails);
    QFETCH(int, savesBy);
    QFETCH(QString, end);
    TForm form;
    int saves = 0, savesAtLoss = -1;
    std::optional<std::string> line;
    auto lose = [&] {
      if (line) return;
      line = Application->SaveForLostDisplay("test");
      savesAtLoss = saves;
    };
    form.OnDestroy.push_back([&] {
      ++saves;
      if (saveFails) throw Exception("Cannot create file x");
    });
    if (moment == kInEndBox)
      TMessageBox::SetHook(
          [&](const std::string&, const std::string&, TMessageBox::TIcon) { lose(); });
    Application->PostRestore([&] {
      if (moment == kInsideRestore) lose();
      if (moment == kInsideRestoreBox) {
        // A real box: its loop runs what was posted after the restore. The
        // loss closes it, as it closes every box.
        QTimer::singleShot(100, lose);
        TMessageBox::Show("except", "", TMessageBox::TIcon::None);
      }
      if (moment == kAfterFailedRestore) throw Exception("Cannot open file x");
    });
    Application->Post([&] {
      if (moment == kAfterRestore || moment == kAfterFailedRestore) lose();
      form.close();
    });
    QCOMPARE(Application->Run(form), 0);
    QVERIFY(line.has_value());
    QCOMPARE(savesAtLoss, savesBy);
    QCOMPARE(QString::fromStdString(*line),
             "ui_application_test: the display is gone (test); " + end);
    // The loss is handled once.
    QVERIFY(!Application->SaveForLostDisplay("again"));
  }

 private:
  // When the display is lost, for lostDisplayLine.
  static constexpr int kInsideRestore = 0, kInsideRestoreBox = 1, kAfterRestore = 2,
                       kAfterFailedRestore = 3, kInEndBox = 4;

  // Records the text of a box and checks that its caption is the title and its icon the stop sign.
  // A failing QCOMPARE returns from the lambda alone, so that box is then also missing from
  // FBoxes.
  void HookBoxes() {
    TMessageBox::SetHook(
        [this](const std::string& text, const std::string& caption, TMessageBox::TIcon icon) {
          QCOMPARE(QString::fromStdString(caption), Application->Title());
          QCOMPARE(icon, TMessageBox::TIcon::Stop);
          FBoxes << QString::fromStdString(text);
        });
  }

  std::unique_ptr<TApplication> FApplication;
  QStringList FBoxes;
};

// Supplies main with a QApplication, which widgets need. The class is defined in a source file, so
// the generated moc code has to be included below it.
QTEST_MAIN(ApplicationTest)
#include "application_test.moc"
