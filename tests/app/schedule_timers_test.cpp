// The schedule on its real timers and the application's message loop, against fake displays on
// port 23 of 127.0.0.32 to 127.0.0.39: Start pressed and the first cycle a minute later, and
// the window closed during a cycle, which still serves every display before the program ends.
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/main.h"
#include "displayset.h"
#include "privatenetwork.h"
#include "schedulewindow.h"
#include "statuslog.h"
#include "ui/application.h"

using namespace std::chrono_literals;
using TMode = TFakeDisplay::TMode;
using TClock = std::chrono::steady_clock;
using TStage = TStatusLog::TStage;

namespace {

// Before main, while this process has one thread.
const bool gPrivateNetwork = EnterPrivateNetwork();

std::string Countdown(int n) {
  return "Next time update in " + std::to_string(n) + " seconds.";
}

double Seconds(TClock::duration d) {
  return std::chrono::duration<double>(d).count();
}

bool IsTimeMessage(const std::string& bytes) {
  if (bytes.size() != 8 || bytes[0] != '\x02' || bytes[7] != '\x03') return false;
  for (int i = 1; i <= 6; ++i)
    if (bytes[i] < '0' || bytes[i] > '9') return false;
  return true;
}

}  // namespace

class ScheduleTimersTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qInfo(gPrivateNetwork ? "in a network namespace of its own" : "in the shared network");
  }
  void init() {
    if (!CanBindPort23("127.0.0.32")) QSKIP(Port23SkipReason());
    FWindow = std::make_unique<TScheduleWindow>();
    QVERIFY(FWindow->Dir.isValid());
    FForm = &FWindow->Form;
    FLog = &FWindow->Log;
  }
  void cleanup() {
    FLog = nullptr;
    FForm = nullptr;
    FWindow.reset();
  }

  // Start pressed: the first countdown tick within a second, a tick a second for 59 to 0, the
  // cycle 59 to 60 s after Start, and the next countdown a full second after the cycle.
  void firstCycleAMinuteAfterStart() {
    TDisplaySet displays(32, {{TMode::Accept}}, 23);
    FForm->ListBox1->Items().Append(displays.Address(0));
    Application->ShowMainForm(*FForm, 10);
    QVERIFY(QTest::qWaitForWindowExposed(FForm));
    QTest::mouseClick(FForm->Button1, Qt::LeftButton);
    const TClock::time_point started = TClock::now();
    QVERIFY(!FForm->Button1->Enabled());
    // Until the tick after the cycle.
    const auto done = [&] {
      const std::vector<TFakeDisplay::TSession> sessions = displays[0].Sessions();
      return !sessions.empty() && sessions[0].Closed && FLog->Served().size() == 1 &&
             FLog->Texts(0).back() == Countdown(59);
    };
    QTRY_VERIFY_WITH_TIMEOUT(done(), 80000);
    const std::vector<TStatusLog::TEntry>& log = FLog->Entries();
    std::vector<const TStatusLog::TEntry*> countdown;
    for (const TStatusLog::TEntry& e : log)
      if (e.Panel == 0 && e.Text.rfind("Next time update in ", 0) == 0) countdown.push_back(&e);
    // 59 down to 0, then 59 after the cycle.
    QCOMPARE(countdown.size(), size_t(61));
    for (int i = 0; i < 60; ++i) QCOMPARE(countdown[size_t(i)]->Text, Countdown(59 - i));
    const double firstTick = Seconds(countdown[0]->At - started);
    QVERIFY2(firstTick >= 0 && firstTick <= 1.5, qPrintable(QString::number(firstTick)));
    for (int i = 1; i < 60; ++i) {
      const double gap = Seconds(countdown[size_t(i)]->At - countdown[size_t(i) - 1]->At);
      QVERIFY2(gap >= 0.5 && gap <= 1.5, qPrintable(QString("tick %1: %2").arg(i).arg(gap)));
    }
    const TStatusLog::TEntry* connecting =
        FLog->Find(0, "Connecting to " + displays.Address(0) + "...");
    QVERIFY(connecting);
    const double cycleAt = Seconds(connecting->At - started);
    QVERIFY2(cycleAt >= 58.5 && cycleAt <= 61.5, qPrintable(QString::number(cycleAt)));
    const TFakeDisplay::TSession session = displays[0].Sessions().at(0);
    QVERIFY(IsTimeMessage(session.Received));
    QVERIFY(session.SawEnd);
    // The cycle ends with the link closed; the next tick comes a full interval later.
    const double nextTick = Seconds(countdown[60]->At - session.EndedAt);
    QVERIFY2(nextTick >= 0.7 && nextTick <= 2.0, qPrintable(QString::number(nextTick)));
    QCOMPARE(displays[0].Sessions().size(), size_t(1));
  }

  // Closing the window while a display is held only marks the application as ending: the
  // window stays and every remaining display gets its time, then the run ends once, with 0.
  void closeDuringCycle_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << "close";
    QTest::newRow("closed twice") << "twice";
    QTest::newRow("terminate request") << "terminate";
  }
  void closeDuringCycle() {
    QFETCH(QString, how);
    TDisplaySet displays(33, {{TMode::Accept}, {TMode::Accept}, {TMode::Accept}}, 23);
    TForm1& form = *FForm;
    for (size_t i = 0; i < displays.Size(); ++i) form.ListBox1->Items().Append(displays.Address(i));
    const auto close = [&form, how] {
      if (how == "terminate")
        Application->Terminate();
      else
        form.close();
    };
    FLog->At(displays.Address(0), TStage::Hold, close);
    if (how == "twice") FLog->At(displays.Address(1), TStage::Hold, close);
    int destroyHooks = 0;
    form.OnDestroy.push_back([&] { ++destroyHooks; });
    // Armed with one tick to go: the next real tick of Timer1 runs the cycle.
    Application->Post([&form] {
      form.Button1->click();
      for (int i = 0; i < 59; ++i) form.Timer1Timer();
    });

    const int code = Application->Run(form);

    QCOMPARE(code, 0);
    QCOMPARE(destroyHooks, 1);
    QVERIFY(Application->Terminated());
    QCOMPARE(FLog->Served(), (std::vector<std::string>{displays.Address(0), displays.Address(1),
                                                       displays.Address(2)}));
    for (const TStatusLog::TEntry& e : FLog->Entries())
      if (e.Panel == 0 && e.Text.rfind("Connecting to ", 0) == 0) QVERIFY(e.Visible);
    QVERIFY(!form.isVisible());
    // Nothing of the schedule ran after the cycle.
    QCOMPARE(FLog->Texts(0).back(), std::string("Sending data..."));
    QVERIFY(displays.WaitAllEnded());
    for (size_t i = 0; i < displays.Size(); ++i) {
      QCOMPARE(displays[i].Sessions().size(), size_t(1));
      QVERIFY(IsTimeMessage(displays[i].Sessions()[0].Received));
      QVERIFY(displays[i].Sessions()[0].SawEnd);
    }
  }

 private:
  std::unique_ptr<TScheduleWindow> FWindow;
  TForm1* FForm = nullptr;
  TStatusLog* FLog = nullptr;
};

QTEST_MAIN(ScheduleTimersTest)
#include "schedule_timers_test.moc"
