// TTimer: when it runs, what switching it does, late ticks, failures.
#include "ui/timer.h"

#include <QElapsedTimer>
#include <QtTest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/exception.h"
#include "ui/application.h"
#include "ui/messagebox.h"

class TimerTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    FApplication = std::make_unique<TApplication>();
    FBoxes = 0;
    TMessageBox::SetHook(
        [this](const std::string&, const std::string&, TMessageBox::TIcon) { ++FBoxes; });
  }
  void cleanup() {
    // The hook captures this object and must not outlast the test.
    TMessageBox::SetHook({});
    FApplication.reset();
  }

  void defaults() {
    TTimer timer;
    QCOMPARE(timer.Interval(), 1000u);
    QVERIFY(timer.Enabled());
    // Enabled is on and the interval is not 0, but no handler is set yet.
    QVERIFY(!timer.Running());
  }

  // It runs exactly when Interval is not 0, Enabled is on and OnTimer is set.
  void runsWhenAllThree_data() {
    QTest::addColumn<uint>("interval");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("running");
    QTest::newRow("all three") << 50u << true << true << true;
    QTest::newRow("interval 0") << 0u << true << true << false;
    QTest::newRow("disabled") << 50u << false << true << false;
    QTest::newRow("no handler") << 50u << true << false << false;
  }
  void runsWhenAllThree() {
    QFETCH(uint, interval);
    QFETCH(bool, enabled);
    QFETCH(bool, handler);
    QFETCH(bool, running);
    int ticks = 0;
    TTimer timer;
    timer.SetEnabled(enabled);
    timer.SetInterval(interval);
    if (handler) timer.SetOnTimer([&] { ++ticks; });
    QCOMPARE(timer.Running(), running);
    if (running) {
      QTRY_VERIFY(ticks > 0);
    } else {
      QTest::qWait(400);  // a while without a tick
      QCOMPARE(ticks, 0);
    }
  }

  // Setting the current value keeps the interval running; switching off and
  // on again starts a full interval.
  void switching_data() {
    QTest::addColumn<bool>("restart");
    QTest::newRow("same values") << false;
    QTest::newRow("off and on") << true;
  }
  void switching() {
    QFETCH(bool, restart);
    QElapsedTimer clock;
    std::optional<qint64> firstTick;
    TTimer timer;
    timer.SetOnTimer([&] {
      if (!firstTick) firstTick = clock.elapsed();
    });
    // The timer has been running since SetOnTimer, a moment longer than the clock; the lower
    // limits are therefore 10 ms below 1000 and 1600.
    clock.start();
    QTest::qWait(600);
    if (restart) {
      timer.SetEnabled(false);
      QVERIFY(!timer.Running());
    }
    timer.SetEnabled(true);
    // 1000 is the default interval, so this sets the current value. Untouched, the first tick
    // comes at about 1000 ms; switched off and on at 600 it comes at about 1600. A restart by
    // equal values would miss the 1550 limit.
    timer.SetInterval(1000);
    QTRY_VERIFY_WITH_TIMEOUT(firstTick.has_value(), 5000);
    if (restart) {
      QVERIFY2(*firstTick >= 1590, qPrintable(QString::number(*firstTick)));
    } else {
      QVERIFY2(*firstTick >= 990 && *firstTick < 1550, qPrintable(QString::number(*firstTick)));
    }
  }

  void offStopsAtOnce() {
    int ticks = 0;
    TTimer timer;
    timer.SetInterval(30);
    timer.SetOnTimer([&] {
      // The handler switches off its own timer; the 300 ms afterwards would hold ten more ticks.
      if (++ticks == 2) timer.SetEnabled(false);
    });
    QTRY_COMPARE(ticks, 2);
    QTest::qWait(300);
    QCOMPARE(ticks, 2);
    QVERIFY(!timer.Running());
  }

  // Ticks missed while the thread was busy arrive as one.
  void lateTickArrivesOnce() {
    int ticks = 0;
    TTimer timer;
    timer.SetInterval(300);
    timer.SetOnTimer([&] { ++ticks; });
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));  // busy for four intervals
    QTRY_COMPARE(ticks, 1);
    QTest::qWait(100);  // no second tick behind it; the next is an interval away
    QCOMPARE(ticks, 1);
    QTRY_VERIFY(ticks >= 2);
  }

  // A failing handler is reported each time and the timer stays as it was.
  void failingHandlerKeepsTicking() {
    int ticks = 0;
    TTimer timer;
    timer.SetInterval(50);
    timer.SetOnTimer([&] {
      ++ticks;
      throw Exception("tick failed");
    });
    // FBoxes may lag behind ticks, since each report is posted and shown in a later turn of the
    // loop.
    QTRY_VERIFY(ticks >= 3 && FBoxes >= 2);
    QVERIFY(timer.Enabled());
    QVERIFY(timer.Running());
  }

  // Without an event loop for the thread there is no system timer to have.
  void failedStart() {
    std::string message;
    bool outOfResources = false;
    std::thread([&] {
      TTimer timer;
      try {
        // Completes the three conditions, so the start is tried here. The exception has to be
        // caught inside the thread: one that leaves a thread function ends the program.
        timer.SetOnTimer([] {});
      } catch (const EOutOfResources& e) {
        outOfResources = true;
        message = e.what();
      }
    }).join();
    QVERIFY(outOfResources);
    QCOMPARE(QString::fromStdString(message), QString("Not enough timers available"));
  }

  void destroyedTimerStops() {
    int ticks = 0;
    auto timer = std::make_unique<TTimer>();
    timer->SetInterval(20);
    timer->SetOnTimer([&] { ++ticks; });
    // Destroyed while running but before any event loop turn, so not even one tick may arrive
    // later.
    timer.reset();
    QTest::qWait(200);
    QCOMPARE(ticks, 0);
  }

 private:
  std::unique_ptr<TApplication> FApplication;
  int FBoxes = 0;
};

QTEST_MAIN(TimerTest)
#include "timer_test.moc"
