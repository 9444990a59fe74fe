// The real program end to end: started beside a settings file that lists
// three displays on port 23 of 127.0.0.2 to 127.0.0.4 with the automatic
// start checked, it sends each the time about 63 s later (3 s to the
// automatic start, then the one-minute countdown); SIGTERM then ends it in
// order, and the file holds the same three lines. Needs port 23: as root it
// runs in a network namespace of its own; it skips where the port cannot be
// had.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakedisplay.h"
#include "tests/app/childrun.h"
#include "tests/app/privatenetwork.h"
#include "tests/settings/records.h"
#include "tests/settings/testfiles.h"

namespace {

// Before main, while this process has one thread.
const bool gPrivateNetwork = EnterPrivateNetwork();

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

const std::vector<std::string> kDisplays = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
// UTC+05:30, spelled out so that no zone database is needed.
const char kZone[] = "VXT-05:30";

// Seconds of the local day at a wall-clock time.
int LocalSecondOfDay(std::chrono::system_clock::time_point when) {
  const time_t t = std::chrono::system_clock::to_time_t(when);
  tm local{};
  localtime_r(&t, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// The seconds of the day in an 8-byte time message, -1 when it is not one.
int MessageSecondOfDay(const std::string& message) {
  if (message.size() != 8 || message.front() != '\x02' || message.back() != '\x03') return -1;
  for (size_t i = 1; i < 7; ++i)
    if (message[i] < '0' || message[i] > '9') return -1;
  const auto two = [&](size_t at) { return (message[at] - '0') * 10 + (message[at + 1] - '0'); };
  if (two(1) > 23 || two(3) > 59 || two(5) > 59) return -1;
  return two(1) * 3600 + two(3) * 60 + two(5);
}

int DayDistance(int a, int b) {
  const int d = std::abs(a - b) % 86400;
  return std::min(d, 86400 - d);
}

}  // namespace

class EndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void threeDisplaysAfterOneMinuteThenSigterm() {
    for (const std::string& address : kDisplays)
      if (!CanBindPort23(address)) QSKIP(Port23SkipReason());
    qInfo(gPrivateNetwork ? "in a network namespace of its own" : "in the shared network");

    // The program and its settings file side by side, as installed.
    QTemporaryDir dir(QDir::tempPath() + "/app_e2e-XXXXXX");
    QVERIFY(dir.isValid());
    const std::string program = (dir.path() + "/vellxnet").toStdString();
    const std::string settings = (dir.path() + "/vellxnet.settings").toStdString();
    QVERIFY(QFile::copy(VELLXNET_PATH, QString::fromStdString(program)));
    QVERIFY(::chmod(program.c_str(), 0755) == 0);
    const std::string key = "Form1\\Persist1";
    const std::string file =
        SettingsFile(BinaryRecord("ListBox1_Items", key,
                                  ShortLinesValue({kDisplays[0], kDisplays[1], kDisplays[2]})) +
                     TextRecord("CheckBox1_Checked", key, "True"));
    WriteBytes(settings, file);

    std::vector<std::unique_ptr<TFakeDisplay>> displays;
    try {
      for (const std::string& address : kDisplays)
        displays.push_back(std::make_unique<TFakeDisplay>(TFakeDisplay::TMode::Accept,
                                                          std::string(), 0ms, address, 23));
    } catch (const std::exception& e) {
      QFAIL(qPrintable(QString("no display on port 23: ") + e.what()));
    }

    // A zone far from UTC, here and in the program, so that the time sent
    // must be the local one.
    QVERIFY(::setenv("TZ", kZone, 1) == 0);
    ::tzset();
    const auto wallStart = std::chrono::system_clock::now();
    const auto start = TSteady::now();
    TChild child(program, {}, {{"QT_QPA_PLATFORM", "offscreen"}},
                 {.unprivileged = false,
                  .blockedSignals = {},
                  .ignoredSignals = {},
                  .fileLimit = 0,
                  .stderrTo = TChild::TOptions::TStderr::Collected});

    // Wait for one finished session on every display, while the program lives.
    const auto allServed = [&] {
      for (const auto& display : displays) {
        const auto sessions = display->Sessions();
        if (sessions.empty() || !sessions[0].Closed) return false;
      }
      return true;
    };
    while (!allServed()) {
      if (!child.Running()) {
        const TChildOutcome early = child.Wait(1);
        QFAIL(qPrintable(QString("the program ended early: code %1, signal %2")
                             .arg(early.code)
                             .arg(early.signal)));
      }
      if (TSteady::now() - start > 80s) QFAIL("not every display was served within 80 s");
      std::this_thread::sleep_for(100ms);
    }

    TSteady::time_point previous = start;
    for (size_t i = 0; i < displays.size(); ++i) {
      const auto sessions = displays[i]->Sessions();
      const std::string where = kDisplays[i];
      QVERIFY2(sessions.size() == 1, where.c_str());
      const auto& session = sessions[0];
      const double after = std::chrono::duration<double>(session.AcceptedAt - start).count();
      QVERIFY2(after >= 58 && after <= 75,
               qPrintable(QString("%1 served %2 s after the start").arg(where.c_str()).arg(after)));
      qInfo("%s served %.1f s after the start", where.c_str(), after);
      QVERIFY2(session.AcceptedAt >= previous, "displays served out of list order");
      previous = session.AcceptedAt;
      const int sent = MessageSecondOfDay(session.Received);
      QVERIFY2(sent >= 0,
               qPrintable(QString("%1 received %2")
                              .arg(where.c_str())
                              .arg(QByteArray::fromStdString(session.Received).toHex())));
      const auto wallThen =
          wallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          session.AcceptedAt - start);
      QVERIFY2(DayDistance(sent, LocalSecondOfDay(wallThen)) <= 2,
               qPrintable(QString("%1: time %2 off the wall clock")
                              .arg(where.c_str())
                              .arg(QByteArray::fromStdString(session.Received.substr(1, 6)))));
      QVERIFY(session.SawEnd);
    }

    // The orderly end on SIGTERM: exit code 0, the same three lines.
    child.Signal(SIGTERM);
    const TChildOutcome outcome = child.Wait(20);
    QVERIFY2(
        outcome.exited,
        qPrintable(QString("not ended within 20 s of SIGTERM, signal %1").arg(outcome.signal)));
    QCOMPARE(outcome.code, 0);
    QCOMPARE(ReadBytes(settings), file);
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({"vellxnet", "vellxnet.settings"}));
  }
};

QTEST_APPLESS_MAIN(EndToEndTest)
#include "e2e_test.moc"
