// The end of the session: SIGTERM, SIGINT and SIGHUP become one call on the
// window thread; once the watch has ended they are still caught, and dropped.
#include "ui/sessionend.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <memory>

#include "ui/application.h"
#include "ui/messagebox.h"

class SessionEndTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { FApplication = std::make_unique<TApplication>(); }
  void cleanup() { FApplication.reset(); }

  void signalCallsOnce_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
  }
  void signalCallsOnce() {
    QFETCH(int, signal);
    int calls = 0, depth = 0;
    {
      TSessionEnd sessionEnd([&] {
        ++calls;
        depth = Application->Depth();
      });
      raise(signal);
      // Nothing runs inside the signal handler itself.
      QCOMPARE(calls, 0);
      QTRY_COMPARE(calls, 1);
      QCOMPARE(depth, 1);
      QTest::qWait(100);
      QCOMPARE(calls, 1);
    }
    // Never the default action again: a signal during the end of the
    // process must not change its exit code.
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    QVERIFY(now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN);
    raise(signal);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
  }

  // Signals that come before the loop looks are one request: one call.
  void signalsInARow() {
    int calls = 0;
    TSessionEnd sessionEnd([&] { ++calls; });
    raise(SIGTERM);
    raise(SIGHUP);
    raise(SIGINT);
    QTRY_COMPARE(calls, 1);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
  }

  // The signal closes the open boxes as their OK would, and no later box
  // waits, until the watch ends.
  void signalClosesBoxes() {
    int calls = 0;
    bool boxWasOpen = false;
    {
      TSessionEnd sessionEnd([&] { ++calls; });
      QTimer::singleShot(200, [&] {
        boxWasOpen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        raise(SIGTERM);
      });
      QElapsedTimer shown;
      shown.start();
      TMessageBox::Show("first", "caption", TMessageBox::TIcon::Stop);
      QVERIFY(boxWasOpen);
      QVERIFY(shown.elapsed() < 10000);
      QTRY_COMPARE(calls, 1);
      QVERIFY(TMessageBox::Unattended());
      shown.restart();
      TMessageBox::Show("second", "caption", TMessageBox::TIcon::Stop);
      QVERIFY(shown.elapsed() < 1000);
    }
    QVERIFY(!TMessageBox::Unattended());
  }

 private:
  std::unique_ptr<TApplication> FApplication;
};

QTEST_MAIN(SessionEndTest)
#include "sessionend_test.moc"
