#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakedisplay.h"
#include "link/linkerror.h"
#include "link/telnetclient.h"
#include "linktestutil.h"

namespace {

using TMode = TFakeDisplay::TMode;

// Several links at once, each running connect / write / disconnect cycles against displays
// that negotiate, stay silent, end their stream or refuse. Descriptors are reused quickly
// between the links, so a reader that touched anything but its own connection would show up
// here (and under the sanitizers). Afterwards no descriptor and no thread is left behind.
TEST(LinkSoakTest, CyclesLeaveNothingBehind) {
  constexpr int kLinks = 8;
  constexpr int kCycles = 40;
  const std::string message = Hex("02 31 32 33 34 35 36 03");
  const std::string answers = Hex("FF FB 18 FF FA 18 00 64 75 6D 62 FF F0");
  TFakeDisplay negotiating(TMode::Accept, Hex("FF FD 18 FF FA 18 01 FF F0"));
  TFakeDisplay silent(TMode::Accept, "", {}, "127.0.0.2");
  TFakeDisplay ending(TMode::SendClose, "hello");
  TFakeDisplay refusing(TMode::Refuse);
  TFakeDisplay* displays[] = {&negotiating, &silent, &ending, &refusing};
  const int fds = OpenFds();
  const int threads = ThreadCount();

  std::mutex mutex;
  std::vector<std::string> unexpected;
  auto note = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    unexpected.push_back(what);
  };

  std::vector<std::thread> workers;
  for (int w = 0; w < kLinks; ++w) {
    workers.emplace_back([&, w] {
      TTelnetClient client;
      for (int i = 0; i < kCycles; ++i) {
        TFakeDisplay& display = *displays[(w + i) % 4];
        client.SetHost(display.Address());
        client.SetPort(display.Port());
        bool closed = false;  // nothing is open: the next connect needs no disconnect
        try {
          client.Connect(2000);
          try {
            client.Write(message);
            // A short hold, so that the answers mostly come before the disconnect.
            if (&display == &negotiating)
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
          } catch (const ELinkError& e) {
            closed = std::string(e.what()) == "Connection Closed Gracefully.";
            if (&display != &ending) note(std::string("write: ") + e.what());
          }
        } catch (const ELinkError& e) {
          closed = true;
          if (&display != &refusing || e.Message().find("# 10061") == std::string::npos) {
            note(std::string("connect: ") + e.what());
          }
        }
        // Every other closed link goes straight on to its next connect.
        if (!closed || i % 2 == 0) client.Disconnect();
      }
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(unexpected, std::vector<std::string>{});

  for (TFakeDisplay* display : {&negotiating, &silent, &ending}) {
    ASSERT_TRUE(display->WaitAllClosed(kLinks * kCycles / 4));
  }
  // Each answer and the message arrive whole; the answers in order, unless the disconnect came
  // first and ended the reader.
  int answered = 0;
  for (const TFakeDisplay::TSession& s : negotiating.Sessions()) {
    std::string rest = s.Received;
    const size_t at = rest.find(message);
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(s.Received);
    rest.erase(at, message.size());
    EXPECT_TRUE(rest.empty() || rest == answers.substr(0, 3) || rest == answers)
        << testing::PrintToString(s.Received);
    EXPECT_TRUE(at == 0 || at == 3 || at == answers.size()) << testing::PrintToString(s.Received);
    if (rest == answers) ++answered;
  }
  EXPECT_GT(answered, 0);
  for (const TFakeDisplay::TSession& s : silent.Sessions()) EXPECT_EQ(s.Received, message);
  EXPECT_EQ(SettledCount(OpenFds, fds), fds);
  EXPECT_EQ(SettledCount(ThreadCount, threads), threads);
}

}  // namespace
