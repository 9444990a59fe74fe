// Cost of one use of the display link against a fake display on loopback: the time from the
// start of Connect until the time message has left (Write returned), and the cost of
// connect + write + disconnect, beside the floor that the 125 ms looks set.
//
// Run: make bench && ./build/bench/link/bench_link [cycles]   (default 40 cycles per display)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakedisplay.h"
#include "link/connectwait.h"
#include "link/telnetclient.h"

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void PrintRow(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[static_cast<size_t>(q * (ms.size() - 1) + 0.5)]; };
  std::printf("  %-32s %8.2f %8.2f %8.2f %8.2f\n", name, ms.front(), at(0.5), at(0.95), ms.back());
}

void Measure(const char* title, TFakeDisplay& display, int cycles) {
  const std::string message =
      "\x02"
      "123456"
      "\x03";
  std::vector<double> toMessage, whole;
  TTelnetClient client;
  client.SetHost(display.Address());
  client.SetPort(display.Port());
  for (int i = 0; i < cycles; ++i) {
    const TClock::time_point start = TClock::now();
    client.Connect(2000);
    client.Write(message);
    const TClock::time_point sent = TClock::now();
    client.Disconnect();
    const TClock::time_point end = TClock::now();
    toMessage.push_back(Ms(sent - start));
    whole.push_back(Ms(end - start));
    display.WaitClosed(static_cast<size_t>(i));
  }
  std::printf("%s, %d cycles (ms)\n", title, cycles);
  std::printf("  %-32s %8s %8s %8s %8s\n", "", "min", "median", "p95", "max");
  PrintRow("connect start -> message sent", toMessage);
  PrintRow("connect + write + disconnect", whole);
  std::printf("  %-32s %8d   (the first look)\n\n", "floor", kLookStepMs);
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  try {
    TFakeDisplay silent;
    Measure("Display that accepts and stays silent", silent, cycles);
    TFakeDisplay negotiating(TFakeDisplay::TMode::Accept, "\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0");
    Measure("Display that asks for the terminal type", negotiating, cycles);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_link: %s\n", e.what());
    return 1;
  }
  return 0;
}
