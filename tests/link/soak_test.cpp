#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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
// that negotiate, stay silent, end their stream or refuse, and against displays of its own that
// end their stream or reset the connection right after accepting (or end it 50 ms later): to
// those the write must fail every time, before anything is sent. Descriptors are reused quickly
// between the links, so a reader that touched anything but its own connection would show up
// here (and under the sanitizers). Afterwards no descriptor and no thread is left behind.
TEST(LinkSoakTest, CyclesLeaveNothingBehind) {
  constexpr int kLinks = 8;
  constexpr int kCycles = 70;
  constexpr int kKinds = 7;
  const std::string message = Hex("02 31 32 33 34 35 36 03");
  const std::string answers = Hex("FF FB 18 FF FA 18 00 64 75 6D 62 FF F0");
  const std::string closed = "Connection Closed Gracefully.";
  const std::string reset =
      "Socket Error # 10058\r\nCannot send or receive after socket is closed.";
  TFakeDisplay negotiating(TMode::Accept, Hex("FF FD 18 FF FA 18 01 FF F0"));
  TFakeDisplay silent(TMode::Accept, "", {}, "127.0.0.2");
  TFakeDisplay ending(TMode::SendClose, "hello");
  TFakeDisplay refusing(TMode::Refuse);
  TFakeDisplay* displays[] = {&negotiating, &silent, &ending, &refusing};
  // Each link's own: its sessions there are its cycles there, in order.
  struct THostile {
    TFakeDisplay Closing{TMode::SendClose};
    TFakeDisplay Resetting{TMode::Reset};
    TFakeDisplay ClosingLater{TMode::SendClose, "", std::chrono::milliseconds(50)};
  };
  const int fds = OpenFds();
  const int threads = ThreadCount();
  std::vector<std::unique_ptr<THostile>> own;
  for (int w = 0; w < kLinks; ++w) own.push_back(std::make_unique<THostile>());

  std::mutex mutex;
  std::vector<std::string> unexpected;
  auto note = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    unexpected.push_back(what);
  };

  std::vector<std::thread> workers;
  for (int w = 0; w < kLinks; ++w) {
    workers.emplace_back([&, w] {
      THostile& mine = *own[w];
      TFakeDisplay* hostile[] = {&mine.Closing, &mine.Resetting, &mine.ClosingLater};
      size_t used[3] = {0, 0, 0};
      // Before each look at a connect to one of its own displays, that display has acted.
      const TFakeDisplay* awaited = nullptr;
      size_t session = 0;
      TTelnetClient client([&](TTelnetClient::TClock::time_point t) {
        std::this_thread::sleep_until(t);
        if (awaited) awaited->WaitDisplayEnded(session);
      });
      for (int i = 0; i < kCycles; ++i) {
        const int kind = (w + i) % kKinds;
        TFakeDisplay& display = kind < 4 ? *displays[kind] : *hostile[kind - 4];
        awaited = kind < 4 ? nullptr : &display;
        if (kind >= 4) session = used[kind - 4]++;
        const std::string& failure = &display == &mine.Resetting ? reset : closed;
        client.SetHost(display.Address());
        client.SetPort(display.Port());
        bool isClosed = false;  // nothing is open: the next connect needs no disconnect
        try {
          client.Connect(2000);
          try {
            client.Write(message);
            if (awaited) note("write went through to a display that had ended");
            // A short hold, so that the answers mostly come before the disconnect.
            if (&display == &negotiating)
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
          } catch (const ELinkError& e) {
            isClosed = true;
            if (awaited ? e.what() != failure : &display != &ending || e.what() != closed) {
              note(std::string("write: ") + e.what());
            }
          }
        } catch (const ELinkError& e) {
          isClosed = true;
          if (&display != &refusing || e.Message().find("# 10061") == std::string::npos) {
            note(std::string("connect: ") + e.what());
          }
        }
        // Every other closed link goes straight on to its next connect.
        if (!isClosed || i % 2 == 0) client.Disconnect();
      }
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(unexpected, std::vector<std::string>{});

  for (TFakeDisplay* display : {&negotiating, &silent, &ending}) {
    ASSERT_TRUE(display->WaitAllClosed(kLinks * kCycles / kKinds));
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
  // Nothing reached a display that had ended, on any of the few hundred tries.
  size_t tries = 0;
  for (const std::unique_ptr<THostile>& mine : own) {
    for (const TFakeDisplay* display : {&mine->Closing, &mine->Resetting, &mine->ClosingLater}) {
      const std::vector<TFakeDisplay::TSession> sessions = display->Sessions();
      tries += sessions.size();
      for (const TFakeDisplay::TSession& s : sessions) EXPECT_EQ(s.Received, "");
    }
  }
  EXPECT_EQ(tries, size_t{kLinks * kCycles * 3 / kKinds});
  own.clear();
  EXPECT_EQ(SettledCount(OpenFds, fds), fds);
  EXPECT_EQ(SettledCount(ThreadCount, threads), threads);
}

}  // namespace
