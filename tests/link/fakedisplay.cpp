#include "fakedisplay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("fake display: " + what + ": " + std::strerror(errno));
}

sockaddr_in LoopbackAddress(const std::string& text, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1 ||
      (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
    throw std::runtime_error("fake display: not a loopback address: " + text);
  }
  return address;
}

uint16_t LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) Fail("getsockname");
  return ntohs(address.sin_port);
}

// send may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL keeps a
// connection closed by the peer from killing the test process with SIGPIPE; on an error the rest
// is dropped without a report.
void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

TFakeDisplay::TFakeDisplay(TMode mode, std::string greeting, std::chrono::milliseconds delay,
                           std::string address, uint16_t port)
    : FMode(mode), FGreeting(std::move(greeting)), FDelay(delay), FAddress(std::move(address)) {
  const sockaddr_in local = LoopbackAddress(FAddress, port);
  FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FListener < 0) Fail("socket");
  if (::bind(FListener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    ::close(FListener);
    Fail("bind " + FAddress);
  }
  FPort = LocalPort(FListener);
  FWake = ::eventfd(0, EFD_CLOEXEC);
  if (FWake < 0) Fail("eventfd");

  switch (FMode) {
    case TMode::Refuse:
      break;
    case TMode::NeverAccept:
    case TMode::AcceptLate:
      FillQueue();
      FAcceptFrom = TClock::now() + FDelay;
      break;
    case TMode::NeverRead: {
      // Accepted connections take the listener's buffer size, and their window with it.
      const int smallest = 1;
      if (::setsockopt(FListener, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest) != 0)
        Fail("SO_RCVBUF");
      [[fallthrough]];
    }
    default:
      if (::listen(FListener, 16) != 0) Fail("listen");
      FAccepting = true;
      break;
  }
  FThread = std::thread(&TFakeDisplay::Loop, this);
}

// A listener with backlog 0 still queues one connection on Linux. Connections are made to it
// until one stays pending: from then on the kernel drops every new connection request, and the
// requester retransmits its SYN (after about 1 s, 3 s, ...) without an answer.
void TFakeDisplay::FillQueue() {
  if (::listen(FListener, 0) != 0) Fail("listen");
  const sockaddr_in address = LoopbackAddress(FAddress, FPort);
  for (int i = 0; i < 8; ++i) {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) Fail("socket");
    if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
      ::close(probe);
      Fail("connect to fill the queue");
    }
    pollfd wait = {probe, POLLOUT, 0};
    // A completed handshake makes the probe writable almost at once, so 250 ms without an event
    // means its request was dropped. That probe is closed so that its retransmitted request cannot
    // take a place later.
    if (::poll(&wait, 1, 250) == 0) {  // pending: the queue is full
      ::close(probe);
      return;
    }
    FDummies.push_back(probe);
    FDummyPorts.push_back(LocalPort(probe));
  }
  throw std::runtime_error("fake display: the accept queue does not fill");
}

TFakeDisplay::~TFakeDisplay() {
  // An eventfd takes writes of exactly eight bytes. The value makes FWake readable, which ends
  // Loop; the join must come before the closes, since the thread still uses these descriptors.
  const uint64_t one = 1;
  (void)!::write(FWake, &one, sizeof one);
  FThread.join();
  for (int fd : FSessionFds) {
    if (fd >= 0) ::close(fd);
  }
  for (int fd : FDummies) ::close(fd);
  ::close(FListener);
  ::close(FWake);
}

// Returns a copy, so the caller can look through it without the lock while the thread goes on
// recording.
std::vector<TFakeDisplay::TSession> TFakeDisplay::Sessions() const {
  std::lock_guard lock(FMutex);
  return FSessions;
}

// done runs with FMutex held and must not call Sessions, Send or another Wait method, which would
// lock it again. The mutex is released while waiting, and done is tried again after each
// notification.
bool TFakeDisplay::WaitUntil(const std::function<bool(const std::vector<TSession>&)>& done,
                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, timeout, [&] { return done(FSessions); });
}

bool TFakeDisplay::WaitReceived(size_t session, std::string_view bytes,
                                std::chrono::milliseconds timeout) const {
  return WaitUntil(
      [&](const std::vector<TSession>& s) {
        // Searches all that was received so far, so text split over several reads is still found.
        return s.size() > session && s[session].Received.find(bytes) != std::string::npos;
      },
      timeout);
}

bool TFakeDisplay::WaitClosed(size_t session, std::chrono::milliseconds timeout) const {
  return WaitUntil(
      [&](const std::vector<TSession>& s) { return s.size() > session && s[session].Closed; },
      timeout);
}

bool TFakeDisplay::WaitDisplayEnded(size_t session, std::chrono::milliseconds timeout) const {
  return WaitUntil(
      [&](const std::vector<TSession>& s) {
        return s.size() > session && (s[session].SentEnd || s[session].WasReset);
      },
      timeout);
}

bool TFakeDisplay::WaitAllClosed(size_t count, std::chrono::milliseconds timeout) const {
  return WaitUntil(
      [&](const std::vector<TSession>& s) {
        // Sessions beyond count must be closed too. A count of 0 with no session holds at once.
        return s.size() >= count &&
               std::all_of(s.begin(), s.end(), [](const TSession& x) { return x.Closed; });
      },
      timeout);
}

// The lock is held while sending so that the loop thread cannot close the descriptor meanwhile.
// True means that the session was open, not that the bytes arrived.
bool TFakeDisplay::Send(size_t session, std::string_view bytes) {
  std::lock_guard lock(FMutex);
  if (session >= FSessionFds.size() || FSessionFds[session] < 0) return false;
  SendAll(FSessionFds[session], bytes);
  return true;
}

// Gives poll its time-out: -1 waits without limit when nothing is scheduled, 0 returns at once
// when something is due. The caller holds FMutex.
int TFakeDisplay::PollTimeoutMs(TClock::time_point now) const {
  TClock::time_point next = TClock::time_point::max();
  if (FMode == TMode::AcceptLate && !FAccepting) next = FAcceptFrom;
  for (size_t i = 0; i < FActAt.size(); ++i) {
    if (FSessionFds[i] >= 0) next = std::min(next, FActAt[i]);
  }
  if (next == TClock::time_point::max()) return -1;
  if (next <= now) return 0;
  // Rounded up: 2.3 ms gives 3. Rounding down would wake the loop too early and let it spin until
  // the moment came.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

void TFakeDisplay::AcceptOne() {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  int fd = ::accept4(FListener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
  if (fd < 0) return;
  // Connections made by FillQueue come out of the queue first in AcceptLate; they are dropped here
  // so that they never count as sessions.
  if (std::find(FDummyPorts.begin(), FDummyPorts.end(), ntohs(peer.sin_port)) !=
      FDummyPorts.end()) {
    ::close(fd);
    return;
  }
  std::lock_guard lock(FMutex);
  TSession session;
  session.AcceptedAt = TClock::now();
  SendAll(fd, FGreeting);
  const bool acts = FMode == TMode::SendClose || FMode == TMode::Reset;
  FSessions.push_back(session);
  FSessionFds.push_back(fd);
  // The greatest time point stands for no action planned.
  FActAt.push_back(acts ? session.AcceptedAt + FDelay : TClock::time_point::max());
  // Without a delay the stream ends before the lock is released, so waiters first see the session
  // with SentEnd already set.
  if (FMode == TMode::SendClose && FDelay.count() <= 0) EndSessionLocked(FSessions.size() - 1);
  FChanged.notify_all();
}

// The caller holds FMutex. Only the sending half is shut, so the session is still read afterwards.
// Clearing FActAt matters: otherwise the session would be due again on every pass and Loop would
// never get to poll.
void TFakeDisplay::EndSessionLocked(size_t index) {
  ::shutdown(FSessionFds[index], SHUT_WR);
  FSessions[index].SentEnd = true;
  FActAt[index] = TClock::time_point::max();
}

void TFakeDisplay::EndSession(size_t index) {
  std::lock_guard lock(FMutex);
  EndSessionLocked(index);
  FChanged.notify_all();
}

void TFakeDisplay::ReadSession(size_t index) {
  char buffer[65536];
  ssize_t n;
  do {
    // Read without the lock, since only the loop thread changes the descriptors; other threads can
    // look at the sessions meanwhile.
    n = ::recv(FSessionFds[index], buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  std::lock_guard lock(FMutex);
  TSession& session = FSessions[index];
  if (n > 0) {
    session.Received.append(buffer, static_cast<size_t>(n));
  } else {
    session.SawEnd = true;
    session.Closed = true;
    session.EndedAt = TClock::now();
    ::close(FSessionFds[index]);
    // Marks the session closed for Loop and Send, as the kernel may give the old number to another
    // descriptor.
    FSessionFds[index] = -1;
  }
  FChanged.notify_all();
}

void TFakeDisplay::ResetSession(size_t index) {
  std::lock_guard lock(FMutex);
  const linger hard = {1, 0};  // close with RST
  ::setsockopt(FSessionFds[index], SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(FSessionFds[index]);
  FSessionFds[index] = -1;
  TSession& session = FSessions[index];
  session.WasReset = true;
  session.Closed = true;
  session.EndedAt = TClock::now();
  FChanged.notify_all();
}

void TFakeDisplay::Loop() {
  for (;;) {
    const TClock::time_point now = TClock::now();
    if (FMode == TMode::AcceptLate && !FAccepting && now >= FAcceptFrom) {
      ::listen(FListener, 16);  // a larger backlog makes room for the waiting request
      FAccepting = true;
    }
    std::vector<size_t> due;
    std::vector<pollfd> fds = {{FWake, POLLIN, 0}};
    if (FAccepting) fds.push_back({FListener, POLLIN, 0});
    std::vector<size_t> order;
    {
      std::lock_guard lock(FMutex);
      for (size_t i = 0; i < FSessionFds.size(); ++i) {
        if (FSessionFds[i] < 0) continue;
        if (FActAt[i] <= now) {
          due.push_back(i);
          continue;
        }
        if (FMode == TMode::NeverRead) continue;
        fds.push_back({FSessionFds[i], POLLIN, 0});
        order.push_back(i);
      }
    }
    for (size_t i : due) {
      if (FMode == TMode::Reset) {
        ResetSession(i);
      } else {
        EndSession(i);
      }
    }
    if (!due.empty()) continue;
    int timeout;
    {
      std::lock_guard lock(FMutex);
      timeout = PollTimeoutMs(now);
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;
    size_t next = 1;
    if (FAccepting) {
      if (fds[next].revents != 0) AcceptOne();
      ++next;
    }
    for (size_t k = 0; k < order.size(); ++k) {
      if (fds[next + k].revents != 0) ReadSession(order[k]);
    }
  }
}
