#include "link/connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>

#include "base/fd.h"
#include "fakedisplay.h"
#include "stallnetwork.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using TWriter = TConnection::TWriter;
using TKind = TConnection::TSendResult::TKind;

int64_t Ms(TClock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// A blocking socket connected to the display, as the link's connect leaves it.
TFd ConnectTo(const TFakeDisplay& display) {
  TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(display.Port());
  ::inet_pton(AF_INET, display.Address().c_str(), &peer.sin_addr);
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) fd.Reset();
  return fd;
}

struct TTimedResult {
  TConnection::TSendResult Result;
  TClock::time_point End;
};

struct TStallCase {
  const char* Name;
  TWriter Stalled;   // who writes the run that the display never takes
  bool ThenMessage;  // a message is written once that write has stalled
};

std::ostream& operator<<(std::ostream& os, const TStallCase& c) {
  return os << c.Name;
}

class ConnectionStallTest : public testing::TestWithParam<TStallCase> {};

// A write that the display takes nothing of fails with 10060 2000 ms after its last progress;
// a message that comes meanwhile waits for it and then has 2000 ms of its own. The socket stays
// open after a 10060.
TEST_P(ConnectionStallTest, FailsWith10060AfterTwoSecondsWithoutProgress) {
  const TStallCase& c = GetParam();
  TStallNetwork network;
  if (!network.Entered()) GTEST_SKIP() << TStallNetwork::SkipReason();
  TFakeDisplay display(TFakeDisplay::TMode::NeverRead);
  TFd socket = ConnectTo(display);
  ASSERT_TRUE(socket.Valid()) << std::strerror(errno);
  const int fd = socket.Get();
  TConnection connection(std::move(socket));

  const std::string run(65536, 'a');  // far more than the buffers hold
  auto stalled = std::async(std::launch::async, [&] {
    return TTimedResult{connection.Send(run, c.Stalled), TClock::now()};
  });
  const auto lastProgress = WaitSendStalled(fd);
  ASSERT_TRUE(lastProgress);
  std::optional<TTimedResult> message;
  if (c.ThenMessage) {
    const std::string bytes = std::string("\x02") + "123456\x03";
    message = TTimedResult{connection.Send(bytes, TWriter::Message), {}};
    message->End = TClock::now();
  }
  const TTimedResult first = stalled.get();

  EXPECT_EQ(first.Result.Kind, TKind::Failed);
  EXPECT_EQ(first.Result.Code, 10060);
  const int64_t firstMs = Ms(first.End - *lastProgress);
  EXPECT_GE(firstMs, 1900);
  EXPECT_LE(firstMs, 3500);
  if (message) {
    EXPECT_EQ(message->Result.Kind, TKind::Failed);
    EXPECT_EQ(message->Result.Code, 10060);
    const int64_t behind = Ms(message->End - first.End);
    EXPECT_GE(behind, 1900);
    EXPECT_LE(behind, 3500);
  }
  EXPECT_TRUE(connection.IsOpen());
  EXPECT_FALSE(connection.IsEnded());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionStallTest,
    testing::Values(TStallCase{"MessageAlone", TWriter::Message, false},
                    TStallCase{"MessageBehindAnAnswer", TWriter::Answer, true}),
    [](const testing::TestParamInfo<TStallCase>& info) { return info.param.Name; });

}  // namespace
