#include "link/connection.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "link/socketerror.h"

namespace {

// Takes and throws away, without waiting, what the display sent and nobody read: a socket
// closed with unread bytes is reset by the system, where the display should see a normal
// close. Bytes that arrive after this can still draw that reset.
void DiscardUnread(int fd) {
  // The count taken here bounds the loop, so a display that keeps sending cannot hold up the
  // caller, which has FMutex locked.
  int queued = 0;
  if (::ioctl(fd, FIONREAD, &queued) != 0) return;
  char buffer[16384];
  while (queued > 0) {
    const ssize_t n =
        ::recv(fd, buffer, std::min(sizeof buffer, static_cast<size_t>(queued)), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    queued -= static_cast<int>(n);
  }
}

// Sends every byte of bytes on fd: 0, or the errno of the failure; ETIMEDOUT once
// TConnection::kStallLimitMs pass in which the system takes none of them. The sends do not wait
// and the wait for room is a poll, so the limit needs no socket option and the descriptor stays
// blocking for the reader's recv; a shutdown of the socket ends the poll at once. The system
// reports room only once a good part of its buffer is free, so a send is also tried every
// kRetry: the smaller room that an acknowledgement frees is taken too, and only a display that
// takes nothing at all runs into the limit.
int SendBounded(int fd, std::string_view bytes) {
  using TClock = std::chrono::steady_clock;
  constexpr auto kRetry = std::chrono::milliseconds(125);
  const auto limit = std::chrono::milliseconds(TConnection::kStallLimitMs);
  TClock::time_point giveUp = TClock::now() + limit;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      done += static_cast<size_t>(n);
      giveUp = TClock::now() + limit;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    const TClock::time_point now = TClock::now();
    if (now >= giveUp) return ETIMEDOUT;
    pollfd room = {fd, POLLOUT, 0};
    const auto wait = std::min(kRetry, std::chrono::ceil<std::chrono::milliseconds>(giveUp - now));
    (void)::poll(&room, 1, static_cast<int>(wait.count()));
  }
  return 0;
}

}  // namespace

TConnection::TConnection(TFd fd) : FFd(std::move(fd)) {}

bool TConnection::IsOpen() const {
  std::lock_guard lock(FMutex);
  return FOpen;
}

bool TConnection::IsEnded() const {
  std::lock_guard lock(FMutex);
  return FEnded;
}

void TConnection::DropIfUnusedLocked() {
  if (FOpen || FUsers != 0 || !FFd.Valid()) return;
  DiscardUnread(FFd.Get());
  FFd.Reset();
}

void TConnection::CloseLocked() {
  if (!FOpen) return;
  FOpen = false;
  ::shutdown(FFd.Get(), SHUT_RDWR);
  DropIfUnusedLocked();
}

void TConnection::Close(bool ended) {
  std::lock_guard lock(FMutex);
  // Set even when the socket is already closed, where CloseLocked returns at once.
  if (ended) FEnded = true;
  CloseLocked();
}

bool TConnection::Acquire(int& fd) {
  std::lock_guard lock(FMutex);
  if (!FOpen) return false;
  ++FUsers;
  fd = FFd.Get();
  return true;
}

void TConnection::ReleaseLocked() {
  --FUsers;
  DropIfUnusedLocked();
}

void TConnection::Release() {
  std::lock_guard lock(FMutex);
  ReleaseLocked();
}

void TConnection::TakeWay(TWriter writer) {
  std::unique_lock lock(FWayMutex);
  if (writer == TWriter::Message) {
    FMessageWaiting = true;
    FWayFree.wait(lock, [&] { return !FWayTaken; });
    FMessageWaiting = false;
  } else {
    FWayFree.wait(lock, [&] { return !FWayTaken && !FMessageWaiting; });
  }
  FWayTaken = true;
}

void TConnection::GiveWay() {
  {
    std::lock_guard lock(FWayMutex);
    FWayTaken = false;
  }
  FWayFree.notify_all();
}

TConnection::TSendResult TConnection::Send(std::string_view bytes, TWriter writer) {
  TakeWay(writer);
  int fd = -1;
  if (!Acquire(fd)) {
    GiveWay();
    return {TSendResult::NotOpen};
  }
  const int err = SendBounded(fd, bytes);
  TSendResult result{TSendResult::Sent};
  {
    std::lock_guard lock(FMutex);
    if (err != 0) {
      if (!FOpen) {
        result = {TSendResult::ClosedUnder};
      } else {
        const int code = WinsockCodeFromErrno(err);
        result = {TSendResult::Failed, code};
        if (code == wsa::kConnAborted || code == wsa::kConnReset || code == wsa::kShutdown) {
          FEnded = true;
          CloseLocked();
        }
      }
    }
    ReleaseLocked();
  }
  GiveWay();
  return result;
}
