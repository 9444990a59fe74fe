#include "link/telnetclient.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/fd.h"
#include "fakedisplay.h"
#include "link/linkerror.h"
#include "link/socketerror.h"
#include "linktestutil.h"
#include "stallnetwork.h"

namespace {

using namespace std::chrono_literals;
using TMode = TFakeDisplay::TMode;
using TClock = std::chrono::steady_clock;

// The time message with a 0xFF in it: it must arrive as it is, not doubled.
const std::string kMessage = Hex("02 31 32 FF 34 35 36 03");
const std::string kDumbAnswer = Hex("FF FA 18 00 64 75 6D 62 FF F0");

struct TOutcome {
  bool Failed = false;
  std::string Text;
  int Code = 0;  // for ESocketError
  int64_t Ms = 0;
};

TOutcome Outcome(const std::function<void()>& f) {
  TOutcome outcome;
  const auto start = TClock::now();
  try {
    f();
  } catch (const ESocketError& e) {
    outcome = {true, e.what(), e.Code()};
  } catch (const ELinkError& e) {
    outcome = {true, e.what()};
  }
  outcome.Ms = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
  return outcome;
}

void Aim(TTelnetClient& client, const TFakeDisplay& display) {
  client.SetHost(display.Address());
  client.SetPort(display.Port());
}

// --- Connect outcomes ---

struct TConnectCase {
  const char* Name;
  TMode Mode;
  int DelayMs = 0;
  const char* Host = nullptr;   // nullptr: the display's own address
  const char* Error = nullptr;  // nullptr: connected
  int64_t MinMs, MaxMs;
};

std::ostream& operator<<(std::ostream& os, const TConnectCase& c) {
  return os << c.Name;
}

class ConnectOutcomeTest : public testing::TestWithParam<TConnectCase> {};

TEST_P(ConnectOutcomeTest, ReportsAtTheLooks) {
  const TConnectCase& c = GetParam();
  TFakeDisplay display(c.Mode, "", std::chrono::milliseconds(c.DelayMs));
  const int fds = OpenFds();
  const int threads = ThreadCount();
  {
    TTelnetClient client;
    Aim(client, display);
    if (c.Host) client.SetHost(c.Host);
    const TOutcome outcome = Outcome([&] { client.Connect(2000); });
    EXPECT_GE(outcome.Ms, c.MinMs);
    EXPECT_LE(outcome.Ms, c.MaxMs);
    if (c.Error) {
      EXPECT_TRUE(outcome.Failed);
      EXPECT_EQ(outcome.Text, c.Error);
      EXPECT_EQ(display.Sessions().size(), 0u);
      // No socket is left: the link is attempted but has nothing open.
      EXPECT_EQ(SettledCount(OpenFds, fds), fds);
      EXPECT_EQ(Outcome([&] { client.Write(kMessage); }).Text, "Connection Closed Gracefully.");
    } else {
      EXPECT_FALSE(outcome.Failed) << outcome.Text;
      client.Write(kMessage);
      ASSERT_TRUE(display.WaitReceived(0, kMessage));
      client.Disconnect();
      ASSERT_TRUE(display.WaitAllClosed(1));
      EXPECT_EQ(display.Sessions()[0].Received, kMessage);
    }
  }
  EXPECT_EQ(SettledCount(OpenFds, fds), fds);
  EXPECT_EQ(SettledCount(ThreadCount, threads), threads);
}

// Bounds are wide for a loaded machine: the looks come at 125, 250, ..., 2000 ms.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectOutcomeTest,
    testing::Values(
        // Noticed at the first look, never before it.
        TConnectCase{.Name = "AcceptsAtOnce", .Mode = TMode::Accept, .MinMs = 118, .MaxMs = 900},
        TConnectCase{.Name = "Refused",
                     .Mode = TMode::Refuse,
                     .Error = "Socket Error # 10061\r\nConnection refused.",
                     .MinMs = 118,
                     .MaxMs = 900},
        TConnectCase{.Name = "NeverAccepts",
                     .Mode = TMode::NeverAccept,
                     .Error = "Connect timed out.",
                     .MinMs = 1950,
                     .MaxMs = 3000},
        // The queue makes room after 500 ms; the request's retransmission (about 1 s after
        // the first) is then accepted and noticed at a later look.
        TConnectCase{.Name = "AcceptsLate",
                     .Mode = TMode::AcceptLate,
                     .DelayMs = 500,
                     .MinMs = 900,
                     .MaxMs = 2600},
        // Turned down by the lookup itself, so no connect wait follows.
        TConnectCase{.Name = "UnknownName",
                     .Mode = TMode::Accept,
                     .Host = "no such display",
                     .Error = "Socket Error # 11001\r\nHost not found.",
                     .MinMs = 0,
                     .MaxMs = 1000},
        // A text for the system's lookup that it reads as 127.0.0.1.
        TConnectCase{.Name = "LookedUpName",
                     .Mode = TMode::Accept,
                     .Host = "127.1",
                     .MinMs = 118,
                     .MaxMs = 900},
        TConnectCase{.Name = "LocalHostInAnyCase",
                     .Mode = TMode::Accept,
                     .Host = "LocalHost",
                     .MinMs = 118,
                     .MaxMs = 900}),
    [](const testing::TestParamInfo<TConnectCase>& info) { return info.param.Name; });

TEST(TelnetClientTest, AlreadyConnectedLeavesTheConnection) {
  TFakeDisplay display;
  TTelnetClient client;
  Aim(client, display);
  client.Connect(2000);
  const TOutcome second = Outcome([&] { client.Connect(2000); });
  EXPECT_EQ(second.Text, "Already connected.");
  EXPECT_LT(second.Ms, 100);
  EXPECT_EQ(display.Sessions().size(), 1u);
  // The connection and its reader are untouched: a request is still answered, a write arrives.
  ASSERT_TRUE(display.Send(0, Hex("FF FD 01")));
  EXPECT_TRUE(display.WaitReceived(0, Hex("FF FB 01")));
  client.Write(kMessage);
  EXPECT_TRUE(display.WaitReceived(0, kMessage));
  client.Disconnect();
  // Connect works again after the disconnect.
  client.Connect(2000);
  EXPECT_TRUE(display.WaitUntil([](const auto& s) { return s.size() == 2; }));
}

TEST(TelnetClientTest, ConnectSendsNothingAndDefaultsHold) {
  TTelnetClient client;
  EXPECT_EQ(client.Port(), 23);
  EXPECT_EQ(client.Host(), "");
  client.SetHost(" any text ");
  EXPECT_EQ(client.Host(), " any text ");
  TFakeDisplay display;
  Aim(client, display);
  client.Connect(2000);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(display.Sessions().at(0).Received, "");
}

// --- Write and disconnect ---

TEST(TelnetClientTest, MessageArrivesUnchangedAndEndsAtDisconnect) {
  TFakeDisplay display;
  TTelnetClient client;
  Aim(client, display);
  client.Connect(2000);
  client.Write(kMessage);
  ASSERT_TRUE(display.WaitReceived(0, kMessage));
  std::this_thread::sleep_for(200ms);  // the hold: the link keeps the stream open meanwhile
  EXPECT_FALSE(display.Sessions()[0].SawEnd);
  client.Disconnect();
  ASSERT_TRUE(display.WaitClosed(0, 2s));
  const TFakeDisplay::TSession session = display.Sessions()[0];
  EXPECT_TRUE(session.SawEnd);
  EXPECT_EQ(session.Received, kMessage);
}

TEST(TelnetClientTest, WriteFailureTexts) {
  TFakeDisplay refusing(TMode::Refuse);
  TTelnetClient client;
  EXPECT_EQ(Outcome([&] { client.Write(kMessage); }).Text, "Not Connected");
  Aim(client, refusing);
  EXPECT_TRUE(Outcome([&] { client.Connect(2000); }).Failed);
  EXPECT_EQ(Outcome([&] { client.Write(kMessage); }).Text, "Connection Closed Gracefully.");
  client.Disconnect();
  EXPECT_EQ(Outcome([&] { client.Write(kMessage); }).Text, "Not Connected");

  TFakeDisplay display;
  Aim(client, display);
  client.Connect(2000);
  client.Disconnect();
  EXPECT_EQ(Outcome([&] { client.Write(kMessage); }).Text, "Not Connected");
}

TEST(TelnetClientTest, EmptyWriteAndRepeatedDisconnectDoNothing) {
  TTelnetClient client;
  EXPECT_NO_THROW(client.Write(""));
  EXPECT_NO_THROW(client.Disconnect());
  EXPECT_NO_THROW(client.Disconnect());
  TFakeDisplay display;
  Aim(client, display);
  client.Connect(2000);
  EXPECT_NO_THROW(client.Write(""));
  client.Disconnect();
  EXPECT_NO_THROW(client.Disconnect());
  EXPECT_NO_THROW(client.Write(""));
  ASSERT_TRUE(display.WaitClosed(0));
  EXPECT_EQ(display.Sessions()[0].Received, "");
  EXPECT_TRUE(display.Sessions()[0].SawEnd);
}

TEST(TelnetClientTest, DisplayEndingItsStreamClosesTheLinkAtOnce) {
  TFakeDisplay display(TMode::SendClose);
  const int fds = OpenFds();
  TTelnetClient client;
  Aim(client, display);
  client.Connect(2000);
  // The reader ends its own stream and closes without waiting for Disconnect.
  ASSERT_TRUE(display.WaitClosed(0, 2s));
  const TFakeDisplay::TSession session = display.Sessions()[0];
  EXPECT_TRUE(session.SawEnd);
  EXPECT_LT(session.EndedAt - session.AcceptedAt, 1500ms);
  EXPECT_EQ(Outcome([&] { client.Write(kMessage); }).Text, "Connection Closed Gracefully.");
  EXPECT_EQ(display.Sessions()[0].Received, "");
  // The closed connection does not block a new one, without a Disconnect in between.
  client.Connect(2000);
  ASSERT_TRUE(display.WaitClosed(1, 2s));
  client.Disconnect();
  EXPECT_EQ(SettledCount(OpenFds, fds), fds);
}

// --- What the display has sent when the connect returns ---

struct TEarlyCase {
  const char* Name;
  TMode Mode;
  int DelayMs = 0;
  std::string Greeting = {};
  bool GreetsDuringHold = false;  // a request sent after the write, during the hold
  const char* Error = nullptr;    // the write's failure; nullptr: the message arrives
};

std::ostream& operator<<(std::ostream& os, const TEarlyCase& c) {
  return os << c.Name;
}

// The display's own end of stream or reset is in place before the look that notices the
// connect (however late its thread runs), so it always comes before the link's write.
TTelnetClient::TSleepUntil SleepUntilEnded(const TFakeDisplay& display, size_t session) {
  return [&display, session](TClock::time_point t) {
    std::this_thread::sleep_until(t);
    display.WaitDisplayEnded(session);
  };
}

class EarlyDataTest : public testing::TestWithParam<TEarlyCase> {};

TEST_P(EarlyDataTest, EndMeetsTheWriteAndRequestsAreAnswered) {
  const TEarlyCase& c = GetParam();
  TFakeDisplay display(c.Mode, c.Greeting, std::chrono::milliseconds(c.DelayMs));
  const bool ends = c.Mode != TMode::Accept;
  TTelnetClient client(ends ? SleepUntilEnded(display, 0) : TTelnetClient::TSleepUntil());
  Aim(client, display);
  client.Connect(2000);
  if (ends) {
    // The write comes right after the connect, as in the program: the end is met first.
    EXPECT_EQ(Outcome([&] { client.Write(kMessage); }).Text, c.Error);
    ASSERT_TRUE(display.WaitClosed(0, 2s));
    client.Disconnect();
    EXPECT_EQ(display.Sessions()[0].Received, "");
    return;
  }
  client.Write(kMessage);
  if (c.GreetsDuringHold) {
    ASSERT_TRUE(display.Send(0, Hex("FF FD 01")));
  }
  const std::string answer = c.GreetsDuringHold ? Hex("FF FB 01") : Hex("FF FB 18");
  ASSERT_TRUE(display.WaitReceived(0, answer));
  ASSERT_TRUE(display.WaitReceived(0, kMessage));
  client.Disconnect();
  ASSERT_TRUE(display.WaitClosed(0));
  const std::string received = display.Sessions()[0].Received;
  EXPECT_TRUE(received == answer + kMessage || received == kMessage + answer)
      << testing::PrintToString(received);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EarlyDataTest,
    testing::Values(
        TEarlyCase{.Name = "ClosesAtOnce",
                   .Mode = TMode::SendClose,
                   .Error = "Connection Closed Gracefully."},
        TEarlyCase{.Name = "ClosesAfter50ms",
                   .Mode = TMode::SendClose,
                   .DelayMs = 50,
                   .Error = "Connection Closed Gracefully."},
        // Linux reports the reset once, to the look; the send then finds the socket shut.
        TEarlyCase{
            .Name = "ResetsAtOnce",
            .Mode = TMode::Reset,
            .Error = "Socket Error # 10058\r\nCannot send or receive after socket is closed."},
        TEarlyCase{.Name = "GreetsAtOnce", .Mode = TMode::Accept, .Greeting = Hex("FF FD 18")},
        TEarlyCase{.Name = "GreetsDuringHold", .Mode = TMode::Accept, .GreetsDuringHold = true}),
    [](const testing::TestParamInfo<TEarlyCase>& info) { return info.param.Name; });

// --- The close, seen from the display ---

// A display played by the test itself, so that its socket outlives the link's close and shows
// afterwards whether that close was a normal one or a reset.
class TRawDisplay {
 public:
  TRawDisplay() : FListener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(FListener.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(FListener.Get(), 1) != 0 ||
        ::getsockname(FListener.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error(std::string("raw display: ") + std::strerror(errno));
    }
    FPort = ntohs(address.sin_port);
  }
  uint16_t Port() const { return FPort; }
  void Accept() { FSession.Reset(::accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC)); }
  void Send(std::string_view bytes) {
    ASSERT_EQ(::send(FSession.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `bytes` bytes have come or the stream ends: the result of the last read (0 at
  // the end of the stream, -1 with errno on a failure).
  ssize_t Read(size_t bytes, std::string& into) {
    ssize_t n = 1;
    while (into.size() < bytes || bytes == 0) {
      pollfd wait = {FSession.Get(), POLLIN, 0};
      if (::poll(&wait, 1, 10000) != 1) return -1;
      char buffer[65536];
      n = ::recv(FSession.Get(), buffer, sizeof buffer, 0);
      if (n <= 0) return n;
      into.append(buffer, static_cast<size_t>(n));
    }
    return n;
  }
  // The link's close as this end sees it: 0 for a normal one; after a reset the socket holds
  // the reset's error (EPIPE, since the end of stream came first).
  int PendingError() const {
    int err = 0;
    socklen_t size = sizeof err;
    ::getsockopt(FSession.Get(), SOL_SOCKET, SO_ERROR, &err, &size);
    return err;
  }
  // Waits until the PC's side has acknowledged every byte sent: they are in its receive queue.
  bool WaitDelivered() const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int unacknowledged = 1;
    while (::ioctl(FSession.Get(), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return unacknowledged == 0;
  }
  bool HalfClosed() const {
    tcp_info info{};
    socklen_t size = sizeof info;
    ::getsockopt(FSession.Get(), IPPROTO_TCP, TCP_INFO, &info, &size);
    return info.tcpi_state == TCP_CLOSE_WAIT;
  }

 private:
  TFd FListener, FSession;
  uint16_t FPort = 0;
};

struct TUnreadCase {
  const char* Name;
  std::string Greeting;  // its answer shows that the reader has made its one read
  std::string Answer;
  std::string Later;  // sent after that read, never read by the link
};

std::ostream& operator<<(std::ostream& os, const TUnreadCase& c) {
  return os << c.Name;
}

class UnreadBytesTest : public testing::TestWithParam<TUnreadCase> {};

// Bytes the link left unread are thrown away before the close, so the display sees the end of
// the stream and a normal close, not a reset.
TEST_P(UnreadBytesTest, DisplaySeesANormalClose) {
  const TUnreadCase& c = GetParam();
  TRawDisplay display;
  TTelnetClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(display.Port());
  client.Connect(2000);
  client.Write(kMessage);
  display.Accept();
  display.Send(c.Greeting);
  std::string received;
  ASSERT_GT(display.Read(kMessage.size() + c.Answer.size(), received), 0);
  if (!c.Later.empty()) display.Send(c.Later);
  ASSERT_TRUE(display.WaitDelivered());  // the later bytes reach the PC during the hold
  client.Disconnect();
  // A reset would follow the end of the stream; give it the time to arrive.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(display.Read(0, received), 0) << std::strerror(errno);
  EXPECT_EQ(display.PendingError(), 0) << std::strerror(display.PendingError());
  EXPECT_TRUE(display.HalfClosed());
  EXPECT_EQ(received, kMessage + c.Answer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadBytesTest,
    testing::Values(
        // A telnet server's sub-negotiation request that follows its first transmission.
        TUnreadCase{"LaterRequest", Hex("FF FD 18"), Hex("FF FB 18"), Hex("FF FA 18 01 FF F0")},
        // A command split across two transmissions: the link reads only the first part.
        TUnreadCase{"CommandSplit", Hex("FF FD 18 FF"), Hex("FF FB 18"), Hex("FD 01")},
        // More than the one read takes.
        TUnreadCase{"BeyondTheOneRead", Hex("FF FD 01") + std::string(40000, 'a'), Hex("FF FB 01"),
                    ""}),
    [](const testing::TestParamInfo<TUnreadCase>& info) { return info.param.Name; });

// A send to a connection the display has reset fails with the reset's text; it never raises
// SIGPIPE, which would end this process.
TEST(TelnetClientTest, WriteToResetConnectionFails) {
  TFakeDisplay display(TMode::Reset, "", 300ms);
  TTelnetClient client;
  Aim(client, display);
  client.Connect(2000);
  ASSERT_TRUE(display.WaitClosed(0));
  // The reset reaches the link a moment later: a write before it is taken all the same.
  TOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!outcome.Failed && std::chrono::steady_clock::now() < deadline) {
    outcome = Outcome([&] { client.Write(kMessage); });
    if (!outcome.Failed) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(outcome.Failed);
  EXPECT_TRUE(outcome.Code == 10054 || outcome.Code == 10058) << outcome.Text;
  EXPECT_EQ(outcome.Text, SocketErrorMessage(outcome.Code));
  // The failed send closed the socket: a new connect works without a disconnect.
  EXPECT_FALSE(Outcome([&] { client.Connect(2000); }).Failed);
  client.Disconnect();
}

TEST(TelnetClientTest, DestroyingDisconnects) {
  TFakeDisplay display;
  {
    TTelnetClient client;
    Aim(client, display);
    client.Connect(2000);
  }
  ASSERT_TRUE(display.WaitClosed(0, 2s));
  EXPECT_TRUE(display.Sessions()[0].SawEnd);
}

// --- Answers to the display's first transmission ---

TEST(TelnetClientTest, AnswersTerminalTypeNegotiation) {
  TFakeDisplay display(TMode::Accept, Hex("FF FD 18 FF FA 18 01 FF F0"));
  TTelnetClient client;
  Aim(client, display);
  client.Connect(2000);
  const std::string expected = Hex("FF FB 18") + kDumbAnswer;
  ASSERT_TRUE(display.WaitReceived(0, expected));
  client.Disconnect();
  ASSERT_TRUE(display.WaitClosed(0));
  EXPECT_EQ(display.Sessions()[0].Received, expected);
}

TEST(TelnetClientTest, NamesTheSetTerminal) {
  TFakeDisplay display(TMode::Accept, Hex("FF FA 18 01 FF F0"));
  TTelnetClient client;
  Aim(client, display);
  client.SetTerminal("vt100");
  client.Connect(2000);
  EXPECT_TRUE(display.WaitReceived(0, Hex("FF FA 18 00") + "vt100" + Hex("FF F0")));
  client.Disconnect();
  client.SetTerminal("");
  client.Connect(2000);
  EXPECT_TRUE(display.WaitReceived(1, kDumbAnswer));
}

TEST(TelnetClientTest, LaterTransmissionIsNotRead) {
  TFakeDisplay display(TMode::Accept, Hex("FF FD 18"));
  TTelnetClient client;
  Aim(client, display);
  client.Connect(2000);
  ASSERT_TRUE(display.WaitReceived(0, Hex("FF FB 18")));
  ASSERT_TRUE(display.Send(0, Hex("FF FA 18 01 FF F0")));
  EXPECT_FALSE(display.WaitReceived(0, kDumbAnswer, 400ms));
  client.Write(kMessage);
  client.Disconnect();
  ASSERT_TRUE(display.WaitClosed(0));
  EXPECT_EQ(display.Sessions()[0].Received, Hex("FF FB 18") + kMessage);
}

TEST(TelnetClientTest, FirstReadTakesAtMost32768Bytes) {
  // The 32768th byte ends IAC DO ECHO; IAC DO 3 lies beyond the read.
  TFakeDisplay display(TMode::Accept, std::string(32765, 'a') + Hex("FF FD 01 FF FD 03"));
  TTelnetClient client;
  Aim(client, display);
  client.Connect(2000);
  ASSERT_TRUE(display.WaitReceived(0, Hex("FF FB 01")));
  EXPECT_FALSE(display.WaitReceived(0, Hex("FF FC 03"), 300ms));
  client.Disconnect();
  ASSERT_TRUE(display.WaitClosed(0));
  EXPECT_EQ(display.Sessions()[0].Received, Hex("FF FB 01"));
}

// The reader's answers and the caller's message share the socket: each goes out whole.
TEST(TelnetClientTest, AnswersAndMessageNeverMix) {
  std::string requests;
  for (int i = 0; i < 10000; ++i) requests += Hex("FF FD 01");
  TFakeDisplay display(TMode::Accept, requests);
  const std::string message = Hex("02 31 32 33 34 35 36 03");
  TTelnetClient client;
  Aim(client, display);
  client.Connect(2000);
  client.Write(message);
  ASSERT_TRUE(display.WaitUntil(
      [](const auto& s) { return s.size() == 1 && s[0].Received.size() == 30008; }));
  client.Disconnect();
  const std::string received = display.Sessions()[0].Received;
  const std::string answer = Hex("FF FB 01");
  int answers = 0;
  int messages = 0;
  for (size_t at = 0; at < received.size();) {
    if (received.compare(at, 3, answer) == 0) {
      ++answers;
      at += 3;
    } else {
      ASSERT_EQ(received.substr(at, 8), message) << "at byte " << at;
      ++messages;
      at += 8;
    }
  }
  EXPECT_EQ(answers, 10000);
  EXPECT_EQ(messages, 1);
}

// --- A display that stops reading ---

// A full read of option requests (IAC DO 37, each answered with IAC WONT 37) from a display that
// then never reads: the reader's answers fill the buffers and stall.
std::string RequestRun() {
  std::string requests;
  while (requests.size() + 3 <= TTelnetClient::kRecvBufferSize) requests += Hex("FF FD 25");
  return requests;
}

struct TStalledCase {
  const char* Name;
  bool Writes;  // the message is written behind the stalled answer; else Disconnect comes
};

std::ostream& operator<<(std::ostream& os, const TStalledCase& c) {
  return os << c.Name;
}

class TelnetClientStallTest : public testing::TestWithParam<TStalledCase> {};

// The stalled answer fails with 10060 2000 ms after its last progress and ends the reader; the
// message waiting behind it then has 2000 ms of its own, so the write fails about 4 s after the
// stall and the link stays open until Disconnect. A Disconnect ends the stalled answer at once.
TEST_P(TelnetClientStallTest, HoldsTheLinkUpNoLongerThanTheLimit) {
  const TStalledCase& c = GetParam();
  TStallNetwork network;
  if (!network.Entered()) GTEST_SKIP() << TStallNetwork::SkipReason();
  TFakeDisplay display(TMode::NeverRead, RequestRun());
  const int fds = OpenFds();
  const int threads = ThreadCount();
  {
    TTelnetClient client;
    Aim(client, display);
    client.Connect(2000);
    const int fd = SocketTo(display.Address(), display.Port());
    ASSERT_GE(fd, 0);
    const auto stalled = WaitSendStalled(fd);
    ASSERT_TRUE(stalled);
    if (c.Writes) {
      const TOutcome write = Outcome([&] { client.Write(kMessage); });
      EXPECT_EQ(write.Text, "Socket Error # 10060\r\nConnection timed out.");
      EXPECT_GE(write.Ms, 1900);
      const int64_t sinceStall =
          std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - *stalled).count();
      EXPECT_GE(sinceStall, 3800);
      EXPECT_LE(sinceStall, 7000);
      EXPECT_EQ(Outcome([&] { client.Connect(2000); }).Text, "Already connected.");
    }
    EXPECT_LT(Outcome([&] { client.Disconnect(); }).Ms, 500);
  }
  // The display's own end of the connection stays open until the display goes.
  EXPECT_EQ(SettledCount(OpenFds, fds + 1), fds + 1);
  EXPECT_EQ(SettledCount(ThreadCount, threads), threads);
}

INSTANTIATE_TEST_SUITE_P(Table, TelnetClientStallTest,
                         testing::Values(TStalledCase{"MessageBehindIt", true},
                                         TStalledCase{"DisconnectEndsIt", false}),
                         [](const testing::TestParamInfo<TStalledCase>& info) {
                           return info.param.Name;
                         });

// A first transmission that ends inside a command must not make the link answer the next
// display's first byte: every connection parses from plain data.
TEST(TelnetClientTest, NextDisplayStartsFromPlainData) {
  TFakeDisplay first(TMode::Accept, Hex("FF FB 01 FF FD"), {}, "127.0.0.2");
  TFakeDisplay second(TMode::Accept, Hex("18 FF FD 01"), {}, "127.0.0.3");
  TTelnetClient client;
  Aim(client, first);
  client.Connect(2000);
  ASSERT_TRUE(first.WaitReceived(0, Hex("FF FD 01")));  // the first read has been parsed
  client.Disconnect();
  Aim(client, second);
  client.Connect(2000);
  ASSERT_TRUE(second.WaitReceived(0, Hex("FF FB 01")));
  client.Disconnect();
  ASSERT_TRUE(second.WaitClosed(0));
  EXPECT_EQ(second.Sessions()[0].Received, Hex("FF FB 01"));  // not FF FB 18 first
}

}  // namespace
