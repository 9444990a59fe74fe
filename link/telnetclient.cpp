#include "link/telnetclient.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "base/fd.h"
#include "link/connection.h"
#include "link/connectwait.h"
#include "link/hostaddress.h"
#include "link/linkerror.h"
#include "link/socketerror.h"
#include "link/telnetparser.h"

namespace {

int LastCode() {
  return WinsockCodeFromErrno(errno);
}

std::string ThreadErrorText(const std::system_error& e) {
  return "Thread creation error: " + e.code().message();
}

// The connection's own and peer address, read back once it is made: 0 or the failure's code.
int ReadBack(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return LastCode();
  size = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return LastCode();
  return 0;
}

int PendingError(int fd) {
  int err = 0;
  socklen_t size = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
  return err;
}

// The outcome of a background connect attempt: Code and Reset are set before Done.
struct TAttempt {
  std::atomic<bool> Done{false};
  int Code = 0;
  // The connection was made, and the display reset it before it was read back. Linux reports
  // that reset as the connect's error (a refusal would be ECONNREFUSED), so the attempt counts
  // as made and the reset is left to the write, as the reader leaves it.
  bool Reset = false;

  // Takes the outcome of the finished connect on fd.
  void Finish(int fd) {
    int err = PendingError(fd);
    if (err == 0) {
      Code = ReadBack(fd);
      if (Code != 0 && PendingError(fd) == ECONNRESET) err = ECONNRESET;
    }
    if (err == ECONNRESET) {
      Code = 0;
      Reset = true;
    } else if (err != 0) {
      Code = WinsockCodeFromErrno(err);
    }
    Done.store(true, std::memory_order_release);
  }
  void Fail(int code) {
    Code = code;
    Done.store(true, std::memory_order_release);
  }
};

// Runs beside the waiting caller: waits for the non-blocking connect on fd to finish, or for a
// wake-up on wake when the caller abandons it.
void AttemptMain(int fd, int wake, TAttempt* attempt) {
  pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
  }
  if (fds[1].revents != 0) return;
  attempt->Finish(fd);
}

// Connects fd to peer in the background and waits for it in looks. Returns 0 or the attempt's
// code, and whether the display reset the connection once it was made (see TAttempt); throws
// "Connect timed out." after the last look, once the attempt has ended.
int ConnectInLooks(int fd, const sockaddr_in& peer, int timeoutMs,
                   const TTelnetClient::TSleepUntil& sleepUntil, bool& reset) {
  const auto start = std::chrono::steady_clock::now();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) throw ESocketError(LastCode());

  TAttempt attempt;
  std::thread waiter;
  TFd wake;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
    attempt.Finish(fd);
  } else if (errno != EINPROGRESS && errno != EINTR) {
    attempt.Fail(LastCode());
  } else {
    wake.Reset(::eventfd(0, EFD_CLOEXEC));
    if (!wake.Valid()) throw ESocketError(LastCode());
    try {
      waiter = std::thread(AttemptMain, fd, wake.Get(), &attempt);
    } catch (const std::system_error& e) {
      throw ELinkError(ThreadErrorText(e));
    }
  }

  const bool finished = WaitInLooks(
      timeoutMs, [&] { return attempt.Done.load(std::memory_order_acquire); },
      [&](int64_t offsetMs) { sleepUntil(start + std::chrono::milliseconds(offsetMs)); });
  if (waiter.joinable()) {
    if (!finished) {
      const uint64_t one = 1;
      (void)!::write(wake.Get(), &one, sizeof one);
    }
    waiter.join();
  }
  if (!finished) throw ELinkError("Connect timed out.");
  if (attempt.Code == 0 && ::fcntl(fd, F_SETFL, flags) != 0) return LastCode();
  reset = attempt.Reset;
  return attempt.Code;
}

// Binds fd to any local address, resolves host and connects fd to it on port; throws Connect's
// failures. True when the display reset the connection once it was made (see TAttempt).
bool ConnectSocket(int fd, const std::string& host, uint16_t port, int timeoutMs,
                   const TTelnetClient::TSleepUntil& sleepUntil) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    const int code = LastCode();
    if (code == wsa::kAddrInUse) {
      throw ELinkError("Could not bind socket. Address and port are already in use.");
    }
    throw ESocketError(code);
  }
  socklen_t size = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    throw ESocketError(LastCode());
  }

  const TIPv4Address address = ResolveHost(host);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  std::memcpy(&peer.sin_addr.s_addr, address.data(), 4);

  bool reset = false;
  if (const int code = ConnectInLooks(fd, peer, timeoutMs, sleepUntil, reset); code != 0) {
    throw ESocketError(code);
  }
  return reset;
}

// For a read that brought no data (n its result, code its failure's code): the display's end
// of stream, 10053 and 10058 close the link as ended; any other failure leaves the socket for
// the next write to meet.
void CloseOnEndOrAbort(TConnection& connection, ssize_t n, int code) {
  if (n == 0 || code == wsa::kConnAborted || code == wsa::kShutdown) connection.Close(true);
}

// Peeks, without waiting and without taking anything, at the head of what the display has
// sent. True when an end of stream or a failure waits there, which is then met as the reader
// would meet it (CloseOnEndOrAbort); data, or nothing yet, is left to the reader.
bool PeekForEnd(TConnection& connection) {
  int fd = -1;
  if (!connection.Acquire(fd)) return true;
  char first;
  ssize_t n;
  do {
    n = ::recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  const int err = n < 0 ? errno : 0;
  connection.Release();
  if (n > 0 || err == EAGAIN || err == EWOULDBLOCK) return false;
  CloseOnEndOrAbort(connection, n, WinsockCodeFromErrno(err));
  return true;
}

// The connection's reader: one wait, one read, the answers, then it ends.
void ReaderMain(std::shared_ptr<TConnection> connection, std::string terminal) {
  int fd = -1;
  if (!connection->Acquire(fd)) return;
  pollfd wait = {fd, POLLIN, 0};
  while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
  }
  if (connection->Stopping()) {
    connection->Release();
    return;
  }
  std::vector<char> buffer(TTelnetClient::kRecvBufferSize);
  ssize_t n;
  do {
    n = ::recv(fd, buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);
  const int code = n < 0 ? LastCode() : 0;
  connection->Release();

  if (n > 0) {
    // Each connection parses from plain data: bytes left inside a command by an earlier
    // display must not turn this display's first byte into an option to answer.
    TTelnetParser parser(std::move(terminal));
    parser.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)),
                [&](std::string_view answer) {
                  return connection->Send(answer, TConnection::TWriter::Answer).Kind ==
                         TConnection::TSendResult::Sent;
                });
  } else {
    CloseOnEndOrAbort(*connection, n, code);
  }
}

}  // namespace

TTelnetClient::TTelnetClient(TSleepUntil sleepUntil) : FSleepUntil(std::move(sleepUntil)) {
  if (!FSleepUntil) FSleepUntil = [](TClock::time_point t) { std::this_thread::sleep_until(t); };
}

TTelnetClient::~TTelnetClient() {
  Disconnect();
}

void TTelnetClient::SetHost(const std::string& host) {
  FHost = host;
}

void TTelnetClient::SetPort(uint16_t port) {
  FPort = port;
}

void TTelnetClient::SetTerminal(const std::string& t) {
  FTerminal = t;
}

void TTelnetClient::ReleaseConnection() noexcept {
  if (FConnection) {
    FConnection->Stop();
    FConnection->Close(false);
  }
  if (FReader.joinable()) FReader.join();
  FConnection.reset();
}

void TTelnetClient::Connect(int timeoutMs) {
  if (FConnection && FConnection->IsOpen()) throw ELinkError("Already connected.");
  // A connection whose socket a failure closed: its reader has ended or ends now.
  ReleaseConnection();
  FAttempted = true;

  TFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) throw ELinkError("Cannot allocate socket.");
  bool reset = false;
  try {
    reset = ConnectSocket(socket.Get(), FHost, FPort, timeoutMs, FSleepUntil);
  } catch (...) {
    ::shutdown(socket.Get(), SHUT_RDWR);  // no connection stays open after a failed connect
    throw;
  }

  FConnection = std::make_shared<TConnection>(std::move(socket));
  // A display that ended its stream or reset the connection before the look that noticed the
  // connect: the reader's read would meet that at once, but a write right after Connect could
  // come first and be taken by the system all the same. Meet it here, so the write fails. A
  // reset that the attempt met already is left to the write, as the reader leaves one.
  if (reset || PeekForEnd(*FConnection)) return;
  try {
    FReader = std::thread(ReaderMain, FConnection, FTerminal);
  } catch (const std::system_error& e) {
    throw ELinkError(ThreadErrorText(e));  // the connection stays open until Disconnect
  }
}

void TTelnetClient::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!FAttempted) throw ELinkError("Not Connected");
  if (!FConnection || FConnection->IsEnded() || !FConnection->IsOpen()) {
    if (FConnection) FConnection->Close(true);
    throw ELinkError("Connection Closed Gracefully.");
  }
  const TConnection::TSendResult result = FConnection->Send(bytes, TConnection::TWriter::Message);
  switch (result.Kind) {
    case TConnection::TSendResult::Sent:
      return;
    case TConnection::TSendResult::NotOpen:
      throw ELinkError("Connection Closed Gracefully.");
    case TConnection::TSendResult::ClosedUnder:
      throw ELinkError("Disconnected.");
    case TConnection::TSendResult::Failed:
      throw ESocketError(result.Code);
  }
}

void TTelnetClient::Disconnect() noexcept {
  ReleaseConnection();
  FAttempted = false;
}
