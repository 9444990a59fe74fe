// The schedule and the sending of the time, driven in-process by calling the window's handlers
// against fake displays on loopback (127.0.0.20 to 127.0.0.31; port 23 where the real port
// matters): the clock label, the countdown and its states, one display's exchange and its
// failures (a display that stops reading among them), the send cycle with the list changing
// under it, and a failure escaping a cycle.
#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/main.h"
#include "clock/clocklabel.h"
#include "clock/timemessage.h"
#include "displayset.h"
#include "link/linkerror.h"
#include "privatenetwork.h"
#include "schedulewindow.h"
#include "stallnetwork.h"
#include "statuslog.h"
#include "ui/application.h"
#include "ui/messagebox.h"

using namespace std::chrono_literals;
using TMode = TFakeDisplay::TMode;
using TClock = std::chrono::steady_clock;
using TStage = TStatusLog::TStage;

namespace {

std::string Countdown(int n) {
  return "Next time update in " + std::to_string(n) + " seconds.";
}

int SecondOfDay(const TLocalTime& t) {
  return t.Hour * 3600 + t.Minute * 60 + t.Second;
}

// The second of the day that a time message carries, or nothing when the bytes are not one.
std::optional<int> MessageSecond(const std::string& bytes) {
  if (bytes.size() != 8 || bytes[0] != '\x02' || bytes[7] != '\x03') return std::nullopt;
  for (int i = 1; i <= 6; ++i)
    if (bytes[i] < '0' || bytes[i] > '9') return std::nullopt;
  const auto two = [&](int at) { return (bytes[at] - '0') * 10 + (bytes[at + 1] - '0'); };
  if (two(1) > 23 || two(3) > 59 || two(5) > 59) return std::nullopt;
  return two(1) * 3600 + two(3) * 60 + two(5);
}

// to - from in seconds, across midnight.
int SecondsBetween(int from, int to) {
  int d = (to - from) % 86400;
  if (d > 43200) d -= 86400;
  if (d <= -43200) d += 86400;
  return d;
}

const char kSeparatorChild[] = "VX_SCHEDULE_TEST_SEPARATOR";

// The clock text for now, or for the minute before when that is what the label shows.
std::string ExpectedClock(const std::string& caption, const std::string& separator) {
  const TLocalTime now = LocalTimeNow();
  const std::string nowText = ClockLabelText(now.Hour, now.Minute, separator);
  const int before = (now.Hour * 60 + now.Minute + 1439) % 1440;
  const std::string beforeText = ClockLabelText(before / 60, before % 60, separator);
  return caption == beforeText ? beforeText : nowText;
}

// The child's part of ScheduleTest::systemLocale: one tick of a window with the system's
// own source. 0 when the clock shows the separator expected.
int SystemLocaleChild(const std::string& separator) {
  TApplication application;
  TForm1 form(std::string("/nonexistent/vellxnet"));
  form.Timer1Timer();
  const std::string caption = form.Label2->Caption();
  const std::string expected = ExpectedClock(caption, separator);
  if (caption == expected) return 0;
  std::fprintf(stderr, "clock shows \"%s\", expected \"%s\" (format \"%s\")\n", caption.c_str(),
               expected.c_str(),
               QLocale::system().timeFormat(QLocale::ShortFormat).toUtf8().constData());
  return 1;
}

long long Ms(TClock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Whether the link is closed: a write finds no connection attempted since the last close.
bool LinkClosed(TTelnetClient& link) {
  try {
    link.Write("x");
  } catch (const ELinkError& e) {
    return std::string(e.what()) == "Not Connected";
  }
  return false;
}

// A step on the schedule's state: Start, Stop, a tick of Timer1, the tick of Timer2, a click
// on the check box.
enum class TEvent { Start, Stop, Tick, AutoStart, Check };

struct TSendCase {
  TMode Mode;
  std::chrono::milliseconds Delay;
  uint16_t Port;       // 23, or 0 for a free one
  bool EmptyAddress;   // the listed line is empty
  bool DeleteAtStart;  // the line is deleted while SendTime lets messages be handled first
  bool ReachesWrite;   // "Sending data..." is shown
  bool Sent;           // the display gets the time and the hold
  int MinMs, MaxMs;    // SendTime's duration
};

// A change of the list while a display is held: delete the line at a position, or add the
// address of a display.
struct TChange {
  bool Delete;
  int Value;
};
struct TListCase {
  int Listed;    // displays 0 .. Listed-1 are the list at the start
  int Displays;  // how many displays exist
  int HeldAt;    // the display during whose hold the list changes
  std::vector<TChange> Changes;
  std::vector<int> Served;  // the displays served in this cycle, in order
  std::vector<int> Next;    // in the next cycle
};

TChange Del(int position) {
  return {true, position};
}
TChange Add(int display) {
  return {false, display};
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<TEvent>)
Q_DECLARE_METATYPE(TSendCase)
Q_DECLARE_METATYPE(TListCase)
Q_DECLARE_METATYPE(std::vector<TDisplaySet::TSpec>)
Q_DECLARE_METATYPE(std::vector<std::string>)

class ScheduleTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    FWindow = std::make_unique<TScheduleWindow>();
    QVERIFY(FWindow->Dir.isValid());
    FForm = &FWindow->Form;
    FLog = &FWindow->Log;
  }
  void cleanup() {
    FLog = nullptr;
    FForm = nullptr;
    FWindow.reset();
    TMessageBox::SetHook({});
  }

  // The clock shows hh, the locale's time separator and nn on every tick, armed or not.
  void clockSeparator_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("separator");
    QTest::newRow("colon") << "HH:mm"
                           << ":";
    QTest::newRow("full stop") << "H.mm"
                               << ".";
    QTest::newRow("empty") << "HHmm"
                           << "";
    QTest::newRow("two characters") << "HH'h.'mm"
                                    << ":";
    QTest::newRow("longer, quoted") << "HH 'h' mm"
                                    << ":";
    QTest::newRow("12-hour") << "h:mm AP"
                             << ":";
    QTest::newRow("unreadable") << "AP"
                                << ":";
  }
  void clockSeparator() {
    QFETCH(QString, format);
    QFETCH(QString, separator);
    FForm->SetTimeFormatSource([format] { return format; });
    for (bool armed : {false, true}) {
      if (armed) FForm->Button1->click();
      const std::string caption = TickCaption();
      QVERIFY2(caption == ExpectedCaption(separator.toStdString()), caption.c_str());
    }
  }

  // The separator is read again when the locale changes, and only then.
  void separatorFollowsLocaleChange() {
    QString format = "HH:mm";
    FForm->SetTimeFormatSource([&format] { return format; });
    QCOMPARE(TickCaption(), ExpectedCaption(":"));
    format = "H.mm";
    QCOMPARE(TickCaption(), ExpectedCaption(":"));
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(TickCaption(), ExpectedCaption("."));
    format = "HHmm";
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(TickCaption(), ExpectedCaption(""));
  }

  // Without a source of its own, the window takes the system locale's format as Qt reads it
  // from the environment at start-up; each locale runs in a child process of this program.
  void systemLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("separator");
    QTest::newRow("fi_FI, H.mm") << "fi_FI.UTF-8"
                                 << ".";
    QTest::newRow("da_DK, HH.mm") << "da_DK.UTF-8"
                                  << ".";
    QTest::newRow("de_DE, HH:mm") << "de_DE.UTF-8"
                                  << ":";
    QTest::newRow("fr_CA, HH 'h' mm") << "fr_CA.UTF-8"
                                      << ":";
    QTest::newRow("en_US, h:mm AP") << "en_US.UTF-8"
                                    << ":";
  }
  void systemLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, separator);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", locale);
    environment.insert(kSeparatorChild, separator);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAll().constData());
  }

  // The countdown, Start, Stop and the automatic start, as the first status panel and the
  // buttons show them; no display is listed.
  void states_data() {
    QTest::addColumn<std::vector<TEvent>>("events");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<bool>("armed");
    using E = std::vector<TEvent>;
    const auto ticks = [](E events, int n) {
      for (int i = 0; i < n; ++i) events.push_back(TEvent::Tick);
      return events;
    };
    const TEvent S = TEvent::Start, P = TEvent::Stop, T = TEvent::Tick, A = TEvent::AutoStart,
                 C = TEvent::Check;
    QTest::newRow("fresh window") << E{} << "" << false;
    QTest::newRow("idle tick") << E{T} << "Idle." << false;
    QTest::newRow("Start writes no text") << E{S} << "" << true;
    QTest::newRow("Start after a tick keeps Idle.") << E{T, S} << "Idle." << true;
    QTest::newRow("first tick after Start")
        << E{S, T} << QString::fromStdString(Countdown(59)) << true;
    QTest::newRow("1 keeps the plural")
        << ticks(E{S}, 59) << QString::fromStdString(Countdown(1)) << true;
    QTest::newRow("Stop keeps the countdown text")
        << E{S, T, T, P} << QString::fromStdString(Countdown(58)) << false;
    QTest::newRow("the tick after Stop") << E{S, T, T, P, T} << "Idle." << false;
    QTest::newRow("Stop, Start: from 60 again")
        << E{S, T, T, T, P, S, T} << QString::fromStdString(Countdown(59)) << true;
    QTest::newRow("Stop, tick, Start: Idle. once, then from 60")
        << E{S, T, P, T, S, T} << QString::fromStdString(Countdown(59)) << true;
    QTest::newRow("automatic start, box unchecked") << E{A, T} << "Idle." << false;
    QTest::newRow("automatic start, box checked")
        << E{C, A, T} << QString::fromStdString(Countdown(59)) << true;
    QTest::newRow("box checked and unchecked before it") << E{C, C, A, T} << "Idle." << false;
    QTest::newRow("after Start in the first 3000 ms: not set back")
        << E{C, S, T, T, T, A, T} << QString::fromStdString(Countdown(56)) << true;
    QTest::newRow("after Start and Stop: arms")
        << E{C, S, T, P, A, T} << QString::fromStdString(Countdown(59)) << true;
    QTest::newRow("only once") << E{C, A, P, A, T} << "Idle." << false;
  }
  void states() {
    QFETCH(std::vector<TEvent>, events);
    QFETCH(QString, panel);
    QFETCH(bool, armed);
    TForm1& f = *FForm;
    for (TEvent e : events) {
      switch (e) {
        case TEvent::Start:
          f.Button1->click();
          break;
        case TEvent::Stop:
          f.Button2->click();
          break;
        case TEvent::Tick:
          f.Timer1Timer();
          break;
        case TEvent::AutoStart:
          // The real Timer2 ticks once; a second tick can only be a direct call.
          if (f.Timer2->Enabled()) f.Timer2Timer();
          QVERIFY(!f.Timer2->Enabled());
          break;
        case TEvent::Check:
          f.CheckBox1->click();
          break;
      }
    }
    QCOMPARE(QString::fromStdString(f.StatusBar1->Panels(0).Text()), panel);
    QCOMPARE(f.Button1->Enabled(), !armed);
    QCOMPARE(f.Button2->Enabled(), armed);
    QVERIFY(f.Timer1->Enabled() && f.Timer1->Running());
    QCOMPARE(f.StatusBar1->Panels(1).Text(), std::string());
  }

  // Start, 59 ticks of countdown with nothing sent, the cycle on the 60th, then the next
  // countdown from 60.
  void firstCycleOnTheSixtiethTick() {
    TDisplaySet displays(20, {{TMode::Refuse}});
    List(displays, {0});
    FForm->Button1->click();
    for (int n = 59; n >= 1; --n) {
      FForm->Timer1Timer();
      QCOMPARE(FLog->Texts(0).back(), Countdown(n));
      QVERIFY(FLog->Served().empty());
    }
    FForm->Timer1Timer();
    const std::vector<std::string> texts = FLog->Texts(0);
    QCOMPARE(texts.size(), size_t(61));
    QCOMPARE(texts[59], Countdown(0));
    QCOMPARE(texts[60], "Connecting to " + displays.Address(0) + "...");
    QVERIFY(FForm->Timer1->Enabled() && FForm->Timer1->Running());
    FForm->Timer1Timer();
    QCOMPARE(FLog->Texts(0).back(), Countdown(59));
    QCOMPARE(FLog->Served(), std::vector<std::string>{displays.Address(0)});
  }

  // One display's exchange: the status texts in order, the message and the hold as the
  // display sees them, and a closed link afterwards, whatever happened.
  void sendTime_data() {
    QTest::addColumn<TSendCase>("c");
    QTest::newRow("accepted, real port") << TSendCase{.Mode = TMode::Accept,
                                                      .Delay = 0ms,
                                                      .Port = 23,
                                                      .EmptyAddress = false,
                                                      .DeleteAtStart = false,
                                                      .ReachesWrite = true,
                                                      .Sent = true,
                                                      .MinMs = 950,
                                                      .MaxMs = 2500};
    // Accepted at the request's retransmission, about 1 s after the first.
    QTest::newRow("accepted after about 1 s: the time at the connect's end")
        << TSendCase{.Mode = TMode::AcceptLate,
                     .Delay = 500ms,
                     .Port = 0,
                     .EmptyAddress = false,
                     .DeleteAtStart = false,
                     .ReachesWrite = true,
                     .Sent = true,
                     .MinMs = 1900,
                     .MaxMs = 3500};
    QTest::newRow("refused: no hold") << TSendCase{.Mode = TMode::Refuse,
                                                   .Delay = 0ms,
                                                   .Port = 0,
                                                   .EmptyAddress = false,
                                                   .DeleteAtStart = false,
                                                   .ReachesWrite = false,
                                                   .Sent = false,
                                                   .MinMs = 0,
                                                   .MaxMs = 900};
    QTest::newRow("timed out after 2 s") << TSendCase{.Mode = TMode::NeverAccept,
                                                      .Delay = 0ms,
                                                      .Port = 0,
                                                      .EmptyAddress = false,
                                                      .DeleteAtStart = false,
                                                      .ReachesWrite = false,
                                                      .Sent = false,
                                                      .MinMs = 1800,
                                                      .MaxMs = 3500};
    QTest::newRow("empty address") << TSendCase{.Mode = TMode::Refuse,
                                                .Delay = 0ms,
                                                .Port = 0,
                                                .EmptyAddress = true,
                                                .DeleteAtStart = false,
                                                .ReachesWrite = false,
                                                .Sent = false,
                                                .MinMs = 0,
                                                .MaxMs = 1500};
    // Ended or reset right after the accept, while the connect still waits for its look:
    // the link finds the end when the connect returns, so the write fails and no hold
    // follows.
    QTest::newRow("ended during the connect: no hold") << TSendCase{.Mode = TMode::SendClose,
                                                                    .Delay = 0ms,
                                                                    .Port = 0,
                                                                    .EmptyAddress = false,
                                                                    .DeleteAtStart = false,
                                                                    .ReachesWrite = true,
                                                                    .Sent = false,
                                                                    .MinMs = 0,
                                                                    .MaxMs = 900};
    QTest::newRow("the write fails: no hold") << TSendCase{.Mode = TMode::Reset,
                                                           .Delay = 50ms,
                                                           .Port = 0,
                                                           .EmptyAddress = false,
                                                           .DeleteAtStart = false,
                                                           .ReachesWrite = true,
                                                           .Sent = false,
                                                           .MinMs = 0,
                                                           .MaxMs = 900};
    QTest::newRow("line deleted before the connect: its own copy")
        << TSendCase{.Mode = TMode::Refuse,
                     .Delay = 0ms,
                     .Port = 0,
                     .EmptyAddress = false,
                     .DeleteAtStart = true,
                     .ReachesWrite = false,
                     .Sent = false,
                     .MinMs = 0,
                     .MaxMs = 900};
  }
  void sendTime() {
    QFETCH(TSendCase, c);
    if (c.Port == 23 && !CanBindPort23("127.0.0.21")) QSKIP(Port23SkipReason());
    TDisplaySet displays(21, {{c.Mode, c.Delay}}, c.Port);
    const std::string address = c.EmptyAddress ? std::string() : displays.Address(0);
    FForm->TEL->SetPort(displays.Port());
    FForm->ListBox1->Items().Append(address);
    if (c.DeleteAtStart)
      FLog->At(address, TStage::Connecting, [this] { FForm->ListBox1->Items().Delete(0); });

    CountDownToCycle();
    FForm->Timer1Timer();
    const TClock::time_point end = TClock::now();

    const std::string connecting = "Connecting to " + address + "...";
    std::vector<std::string> expected = {Countdown(0), connecting};
    if (c.ReachesWrite) expected.push_back("Sending data...");
    QCOMPARE(Tail(FLog->Texts(0), expected.size()), expected);
    QCOMPARE(FForm->StatusBar1->Panels(0).Text(), expected.back());
    const TStatusLog::TEntry* start = FLog->Find(0, connecting);
    QVERIFY(start);
    const long long took = Ms(end - start->At);
    QVERIFY2(took >= c.MinMs && took <= c.MaxMs, qPrintable(QString::number(took)));
    QCOMPARE(FForm->TEL->Host(), address);
    QVERIFY(LinkClosed(*FForm->TEL));
    QCOMPARE(FForm->ListBox1->Items().Count(), c.DeleteAtStart ? 0 : 1);

    if (!c.Sent) {
      QCOMPARE(FForm->StatusBar1->Panels(1).Text(), "Err " + address);
      QCOMPARE(FLog->Texts(1), std::vector<std::string>{"Err " + address});
      for (const TFakeDisplay::TSession& s : displays[0].Sessions())
        QCOMPARE(s.Received, std::string());
      return;
    }
    QCOMPARE(FForm->StatusBar1->Panels(1).Text(), std::string());
    QVERIFY(displays[0].WaitAllClosed(1));
    const TFakeDisplay::TSession session = displays[0].Sessions()[0];
    const std::optional<int> second = MessageSecond(session.Received);
    QVERIFY2(second, session.Received.c_str());
    QVERIFY(session.SawEnd);
    // The time is read once the connect has returned, just before the write: not before the
    // display accepted (with a margin for the display's own thread), not after the write.
    const TStatusLog::TEntry* sending = FLog->Find(0, "Sending data...");
    QVERIFY(sending);
    const int earliest = WallSecondAt(session.AcceptedAt - 100ms);
    const int latest = WallSecondAt(sending->At + 100ms);
    QVERIFY2(SecondsBetween(earliest, *second) >= 0 && SecondsBetween(*second, latest) >= 0,
             qPrintable(QString("%1 not in %2..%3").arg(*second).arg(earliest).arg(latest)));
    const long long hold = Ms(session.EndedAt - sending->At);
    QVERIFY2(hold >= 950 && hold <= 2000, qPrintable(QString::number(hold)));
  }

  // Failures in one cycle: each shows its address in the second panel; the later one stays,
  // also after a success; the link is closed after each, so the next display connects.
  void failuresInOneCycle_data() {
    QTest::addColumn<std::vector<TDisplaySet::TSpec>>("specs");
    QTest::addColumn<std::vector<std::string>>("errors");  // by display index
    using S = std::vector<TDisplaySet::TSpec>;
    using V = std::vector<std::string>;
    QTest::newRow("two refused, then a success")
        << S{{TMode::Refuse}, {TMode::Refuse}, {TMode::Accept}} << V{"0", "1"};
    QTest::newRow("a failed write, then a success")
        << S{{TMode::Reset, 50ms}, {TMode::Accept}} << V{"0"};
    QTest::newRow("a time-out, then a success")
        << S{{TMode::NeverAccept}, {TMode::Accept}} << V{"0"};
  }
  void failuresInOneCycle() {
    QFETCH(std::vector<TDisplaySet::TSpec>, specs);
    QFETCH(std::vector<std::string>, errors);
    TDisplaySet displays(22, specs);
    std::vector<int> all;
    for (size_t i = 0; i < specs.size(); ++i) all.push_back(static_cast<int>(i));
    List(displays, all);
    CountDownToCycle();
    FForm->Timer1Timer();
    std::vector<std::string> shown;
    for (const std::string& e : errors) shown.push_back("Err " + displays.Address(std::stoul(e)));
    QCOMPARE(FLog->Texts(1), shown);
    QCOMPARE(FForm->StatusBar1->Panels(1).Text(), shown.back());
    QCOMPARE(FLog->Served().size(), specs.size());
    TFakeDisplay& last = displays[specs.size() - 1];
    QVERIFY(last.WaitAllClosed(1));
    QVERIFY(MessageSecond(last.Sessions()[0].Received));
    QVERIFY(LinkClosed(*FForm->TEL));
  }

  // A display that sends a full read of option requests and then never reads: the link's
  // answers stall before the message goes out, and the message waits behind them. The write
  // fails within a bound (2000 ms without progress for each), the display shows "Err " and its
  // address, and the next display gets its time.
  void displayThatNeverReads() {
    TStallNetwork network;
    if (!network.Entered()) QSKIP(TStallNetwork::SkipReason());
    std::string requests;
    while (requests.size() + 3 <= TTelnetClient::kRecvBufferSize) requests += "\xFF\xFD\x25";
    TDisplaySet displays(22, {{.Mode = TMode::NeverRead, .Greeting = requests}, {}});
    List(displays, {0, 1});
    // The message is written right after "Sending data...": only once the answers stall.
    bool stalledFirst = false;
    FLog->OnEntry = [&](const TStatusLog::TEntry& e) {
      if (e.Text != "Sending data..." || e.Serving != displays.Address(0)) return;
      const int fd = SocketTo(displays.Address(0), displays.Port());
      stalledFirst = fd >= 0 && WaitSendStalled(fd).has_value();
    };
    CountDownToCycle();
    FForm->Timer1Timer();
    FLog->OnEntry = nullptr;
    QVERIFY(stalledFirst);
    const std::string failed = "Err " + displays.Address(0);
    QCOMPARE(FLog->Texts(1), std::vector<std::string>{failed});
    const TStatusLog::TEntry* sending = FLog->Find(0, "Sending data...");
    const TStatusLog::TEntry* err = FLog->Find(1, failed);
    QVERIFY(sending && err);
    const long long took = Ms(err->At - sending->At);
    QVERIFY2(took >= 1900 && took <= 8000, qPrintable(QString::number(took)));
    QCOMPARE(FLog->Served(), Addresses(displays, {0, 1}));
    QVERIFY(displays[1].WaitAllClosed(1));
    QVERIFY(MessageSecond(displays[1].Sessions()[0].Received));
    QVERIFY(LinkClosed(*FForm->TEL));
  }

  // The list changes while a display is held: each line is read at its turn, the cycle ends
  // where the list now ends, and a line added is sent in this cycle only below N and not yet
  // passed.
  void listChangesDuringCycle_data() {
    QTest::addColumn<TListCase>("c");
    QTest::newRow("a later line deleted: not sent") << TListCase{.Listed = 3,
                                                                 .Displays = 3,
                                                                 .HeldAt = 0,
                                                                 .Changes = {Del(2)},
                                                                 .Served = {0, 1},
                                                                 .Next = {0, 1}};
    QTest::newRow("the served line deleted: the next one moves past its turn")
        << TListCase{.Listed = 3,
                     .Displays = 3,
                     .HeldAt = 0,
                     .Changes = {Del(0)},
                     .Served = {0, 2},
                     .Next = {1, 2}};
    QTest::newRow("a line before the served one deleted") << TListCase{.Listed = 3,
                                                                       .Displays = 3,
                                                                       .HeldAt = 1,
                                                                       .Changes = {Del(0)},
                                                                       .Served = {0, 1},
                                                                       .Next = {1, 2}};
    QTest::newRow("added with nothing deleted: sent next cycle") << TListCase{.Listed = 2,
                                                                              .Displays = 3,
                                                                              .HeldAt = 0,
                                                                              .Changes = {Add(2)},
                                                                              .Served = {0, 1},
                                                                              .Next = {0, 1, 2}};
    QTest::newRow("added after a deletion: sent in this cycle")
        << TListCase{.Listed = 3,
                     .Displays = 4,
                     .HeldAt = 0,
                     .Changes = {Del(1), Add(3)},
                     .Served = {0, 2, 3},
                     .Next = {0, 2, 3}};
    QTest::newRow("deleted past the end: the cycle ends at once")
        << TListCase{.Listed = 3,
                     .Displays = 3,
                     .HeldAt = 0,
                     .Changes = {Del(2), Del(1)},
                     .Served = {0},
                     .Next = {0}};
  }
  void listChangesDuringCycle() {
    QFETCH(TListCase, c);
    std::vector<TDisplaySet::TSpec> specs(static_cast<size_t>(c.Displays));
    TDisplaySet displays(24, specs);
    std::vector<int> listed;
    for (int i = 0; i < c.Listed; ++i) listed.push_back(i);
    List(displays, listed);
    FLog->At(displays.Address(static_cast<size_t>(c.HeldAt)), TStage::Hold,
             [this, &displays, changes = c.Changes] {
               for (const TChange& change : changes) {
                 if (change.Delete)
                   FForm->ListBox1->Items().Delete(change.Value);
                 else
                   FForm->ListBox1->Items().Append(displays.Address(size_t(change.Value)));
               }
             });
    CountDownToCycle();
    FForm->Timer1Timer();
    QCOMPARE(FLog->Served(), Addresses(displays, c.Served));
    QVERIFY(FForm->Timer1->Enabled() && FForm->Timer1->Running());
    QVERIFY(FLog->Texts(1).empty());
    FLog->Clear();
    CountDownToCycle();
    FForm->Timer1Timer();
    QCOMPARE(FLog->Served(), Addresses(displays, c.Next));
    QVERIFY(displays.WaitAllEnded());
    for (size_t i = 0; i < displays.Size(); ++i) {
      int times = 0;
      for (int d : c.Served) times += d == int(i);
      for (int d : c.Next) times += d == int(i);
      QCOMPARE(displays[i].Sessions().size(), size_t(times));
    }
  }

  // Start and Stop during a cycle change nothing of it: every line is served; the tick after
  // it shows the state they left.
  void startStopDuringCycle_data() {
    QTest::addColumn<QString>("clicks");  // S Start, P Stop
    QTest::addColumn<QString>("nextTick");
    QTest::addColumn<bool>("armed");
    QTest::newRow("Stop") << "P"
                          << "Idle." << false;
    QTest::newRow("Stop, then Start") << "PS" << QString::fromStdString(Countdown(59)) << true;
    QTest::newRow("Start, Stop, Start") << "SPS" << QString::fromStdString(Countdown(59)) << true;
  }
  void startStopDuringCycle() {
    QFETCH(QString, clicks);
    QFETCH(QString, nextTick);
    QFETCH(bool, armed);
    TDisplaySet displays(28, {{TMode::Accept}, {TMode::Accept}});
    List(displays, {0, 1});
    FLog->At(displays.Address(0), TStage::Hold, [this, clicks] {
      for (QChar click : clicks) (click == 'S' ? FForm->Button1 : FForm->Button2)->click();
    });
    CountDownToCycle();
    FForm->Timer1Timer();
    QCOMPARE(FLog->Served(), Addresses(displays, {0, 1}));
    QCOMPARE(FForm->Button1->Enabled(), !armed);
    QCOMPARE(FForm->Button2->Enabled(), armed);
    QCOMPARE(FForm->StatusBar1->Panels(0).Text(), std::string("Sending data..."));
    FForm->Timer1Timer();
    QCOMPARE(QString::fromStdString(FForm->StatusBar1->Panels(0).Text()), nextTick);
    QVERIFY(displays.WaitAllEnded());
    QCOMPARE(displays[1].Sessions().size(), size_t(1));
  }

  // An empty list: Timer1 goes off and on at once, so the tick after the cycle comes a full
  // second later, even when the tick was overdue; the countdown text with 0 stays until then.
  void emptyList() {
    CountDownToCycle();
    // Timer1 has been due since long ago; a tick would arrive at once.
    std::this_thread::sleep_for(1200ms);
    FForm->Timer1Timer();
    const TClock::time_point cycleEnd = TClock::now();
    QCOMPARE(FForm->StatusBar1->Panels(0).Text(), Countdown(0));
    QVERIFY(FLog->Served().empty());
    QVERIFY(FForm->Timer1->Enabled() && FForm->Timer1->Running());
    QTRY_COMPARE_WITH_TIMEOUT(FForm->StatusBar1->Panels(0).Text(), Countdown(59), 5000);
    const long long after = Ms(FLog->Entries().back().At - cycleEnd);
    QVERIFY2(after >= 900 && after <= 2500, qPrintable(QString::number(after)));
  }

  // A failure that escapes the cycle (none of the link's can): Timer1 is on again, the rest of
  // the cycle is skipped, the application's handler shows it, and the schedule goes on.
  void failureEscapingCycle() {
    TDisplaySet displays(30, {{TMode::Refuse}, {TMode::Refuse}});
    List(displays, {0, 1});
    std::vector<std::string> boxes;
    TMessageBox::SetHook([&](const std::string& text, const std::string&, TMessageBox::TIcon) {
      boxes.push_back(text);
    });
    bool timerWasOn = true;
    FLog->OnEntry = [&](const TStatusLog::TEntry& e) {
      if (e.Text == "Connecting to " + displays.Address(0) + "...") {
        timerWasOn = FForm->Timer1->Enabled();
        throw std::runtime_error("out of memory");
      }
    };
    CountDownToCycle();
    Application->Invoke([this] { FForm->Timer1Timer(); });
    QVERIFY(!timerWasOn);
    QVERIFY(FForm->Timer1->Enabled() && FForm->Timer1->Running());
    QCOMPARE(FLog->Served(), Addresses(displays, {0}));
    const size_t failedAt = FLog->Entries().size();
    QTRY_COMPARE(boxes, std::vector<std::string>{"out of memory."});
    FLog->OnEntry = nullptr;
    FForm->Timer1->SetEnabled(false);
    FForm->Timer1Timer();
    QCOMPARE(FLog->Entries().at(failedAt).Text, Countdown(59));
  }

 private:
  // The clock after a tick.
  std::string TickCaption() {
    FForm->Timer1Timer();
    return FForm->Label2->Caption();
  }
  std::string ExpectedCaption(const std::string& separator) {
    return ExpectedClock(FForm->Label2->Caption(), separator);
  }
  void List(TDisplaySet& displays, const std::vector<int>& which) {
    FForm->TEL->SetPort(displays.Port());
    for (int i : which) FForm->ListBox1->Items().Append(displays.Address(size_t(i)));
  }
  static std::vector<std::string> Addresses(TDisplaySet& displays, const std::vector<int>& which) {
    std::vector<std::string> addresses;
    for (int i : which) addresses.push_back(displays.Address(size_t(i)));
    return addresses;
  }
  static std::vector<std::string> Tail(const std::vector<std::string>& v, size_t n) {
    return std::vector<std::string>(v.end() - std::min(n, v.size()), v.end());
  }
  // Armed, or already counting: the next tick runs the cycle.
  void CountDownToCycle() {
    if (FForm->Button1->Enabled()) FForm->Button1->click();
    for (int i = 0; i < 60 && FForm->StatusBar1->Panels(0).Text() != Countdown(1); ++i)
      FForm->Timer1Timer();
    QCOMPARE(FForm->StatusBar1->Panels(0).Text(), Countdown(1));
  }
  // The second of the local day at a moment of the steady clock.
  static int WallSecondAt(TClock::time_point at) {
    const TLocalTime wall = LocalTimeNow();
    const long long nowMs = SecondOfDay(wall) * 1000LL + wall.Millisecond;
    const long long atMs = nowMs - Ms(TClock::now() - at);
    const long long second = atMs >= 0 ? atMs / 1000 : -((999 - atMs) / 1000);
    return static_cast<int>((second % 86400 + 86400) % 86400);
  }

  std::unique_ptr<TScheduleWindow> FWindow;
  TForm1* FForm = nullptr;
  TStatusLog* FLog = nullptr;
};

int main(int argc, char** argv) {
  // First, while this process has one thread: port 23 of its own.
  EnterPrivateNetwork();
  QApplication application(argc, argv);
  if (qEnvironmentVariableIsSet(kSeparatorChild))
    return SystemLocaleChild(qEnvironmentVariable(kSeparatorChild).toStdString());
  ScheduleTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "schedule_test.moc"
