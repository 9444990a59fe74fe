// One send cycle over ten fake displays on loopback, through the real main window on Qt's
// offscreen platform: per display the latency from the start of its turn to the message's
// arrival, the hold (message to the end of stream), the display's whole cost, next to the
// floor of one 125 ms look plus a 991 to 1045 ms hold; how far the time in each message lies
// behind the wall clock at its arrival; and the CPU time the cycle used.
//
// Run: make bench && ./build/bench/cycle/bench_cycle [port]
//   The displays are 127.0.0.2 to 127.0.0.11, on the port given, else on 23 when run as root,
//   else on a free port.

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main.h"
#include "clock/timemessage.h"
#include "fakedisplay.h"
#include "ui/application.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr int kDisplays = 10;

double Ms(TClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Local milliseconds of the day.
long long DayMs(const TLocalTime& t) {
  return ((t.Hour * 60LL + t.Minute) * 60 + t.Second) * 1000 + t.Millisecond;
}

// The message's time in milliseconds of the day, or -1 when the bytes are no time message.
long long MessageDayMs(const std::string& bytes) {
  if (bytes.size() < 8 || bytes[0] != '\x02' || bytes[7] != '\x03') return -1;
  const auto two = [&](int at) { return (bytes[at] - '0') * 10 + (bytes[at + 1] - '0'); };
  return ((two(1) * 60LL + two(3)) * 60 + two(5)) * 1000;
}

struct TArrival {
  bool Seen = false;
  TClock::time_point At;
  TLocalTime Wall{};
};

struct TTurn {
  TClock::time_point Connecting, Sending;
};

// Ten displays sharing one port: the one given, else the first display's free one.
std::vector<std::unique_ptr<TFakeDisplay>> MakeDisplays(uint16_t port) {
  std::vector<std::unique_ptr<TFakeDisplay>> displays;
  for (int i = 0; i < kDisplays; ++i) {
    displays.push_back(std::make_unique<TFakeDisplay>(TFakeDisplay::TMode::Accept, std::string(),
                                                      std::chrono::milliseconds(0),
                                                      "127.0.0." + std::to_string(2 + i), port));
    port = displays.back()->Port();
  }
  return displays;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uint16_t port = geteuid() == 0 ? 23 : 0;
  if (argc > 1) port = static_cast<uint16_t>(std::atoi(argv[1]));
  QApplication qtApplication(argc, argv);
  try {
    TApplication application;
    QTemporaryDir dir;
    // The settings of a program that does not exist: nothing is read or kept.
    auto form = std::make_unique<TForm1>((dir.path() + "/vellxnet").toStdString());
    std::vector<std::unique_ptr<TFakeDisplay>> displays = MakeDisplays(port);
    port = displays[0]->Port();
    form->TEL->SetPort(port);
    for (auto& d : displays) form->ListBox1->Items().Append(d->Address());

    std::vector<TTurn> turns;
    form->OnStatusText = [&](int panel, const std::string& text) {
      if (panel != 0) return;
      if (text.rfind("Connecting to ", 0) == 0) turns.push_back({TClock::now(), {}});
      if (text == "Sending data..." && !turns.empty()) turns.back().Sending = TClock::now();
    };
    std::vector<TArrival> arrivals(kDisplays);
    std::vector<std::thread> watchers;
    for (int i = 0; i < kDisplays; ++i) {
      watchers.emplace_back([&, i] {
        if (!displays[size_t(i)]->WaitReceived(0, "\x03", std::chrono::seconds(60))) return;
        arrivals[size_t(i)] = {true, TClock::now(), LocalTimeNow()};
      });
    }

    Application->ShowMainForm(*form, 10);
    form->Button1Click();
    for (int i = 0; i < 59; ++i) form->Timer1Timer();
    const double cpuBefore = CpuMs();
    const TClock::time_point start = TClock::now();
    form->Timer1Timer();  // the 60th tick: the cycle
    const TClock::time_point end = TClock::now();
    const double cpu = CpuMs() - cpuBefore;
    for (std::thread& w : watchers) w.join();
    for (auto& d : displays) d->WaitAllClosed(1, std::chrono::seconds(10));

    std::printf("One send cycle over %d displays on port %u (ms)\n", kDisplays, unsigned(port));
    std::printf("  %-11s %16s %14s %10s %18s\n", "display", "turn->message", "message->end", "cost",
                "wall - message");
    for (int i = 0; i < kDisplays; ++i) {
      const TFakeDisplay::TSession session = displays[size_t(i)]->Sessions().at(0);
      const TArrival& a = arrivals[size_t(i)];
      if (size_t(i) >= turns.size() || !a.Seen) {
        std::printf("  %-11s not reached\n", displays[size_t(i)]->Address().c_str());
        continue;
      }
      const TClock::time_point next =
          size_t(i) + 1 < turns.size() ? turns[size_t(i) + 1].Connecting : end;
      long long skew = DayMs(a.Wall) - MessageDayMs(session.Received);
      if (skew < -43200000) skew += 86400000;
      std::printf("  %-11s %16.1f %14.1f %10.1f %18lld\n", displays[size_t(i)]->Address().c_str(),
                  Ms(a.At - turns[size_t(i)].Connecting), Ms(session.EndedAt - a.At),
                  Ms(next - turns[size_t(i)].Connecting), skew);
    }
    std::printf("  %-11s %16s %14s %10s %18s\n", "floor", "125", "991..1045", "1116..1170",
                "0..999");
    const double wall = Ms(end - start);
    std::printf(
        "Cycle: %.1f ms wall, %.1f ms CPU (%.0f%% of one core; the fake displays' threads "
        "included)\n",
        wall, cpu, 100.0 * cpu / wall);
    form->OnStatusText = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_cycle: %s\n", e.what());
    return 1;
  }
  return 0;
}
