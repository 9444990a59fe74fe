/*
 * Shares one socket between threads by counting its users under FMutex, while a blocking send runs
 * outside that lock. Send takes the descriptor through Acquire; a Close meanwhile only shuts the
 * socket down, and the last user to release it drains and frees it. Send locks FSendMutex before
 * FMutex, and no path here takes them the other way round.
 */
#include "link/connection.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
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

TConnection::TSendResult TConnection::Send(std::string_view bytes) {
  std::lock_guard whole(FSendMutex);
  int fd = -1;
  if (!Acquire(fd)) return {TSendResult::NotOpen};
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n >= 0) {
      done += static_cast<size_t>(n);
    } else if (errno != EINTR) {
      err = errno;
      break;
    }
  }
  std::lock_guard lock(FMutex);
  TSendResult result{TSendResult::Sent};
  if (err != 0) {
    // A Close from another thread during the unlocked send can itself cause the error, so the code
    // is not reported as the display's failure.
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
  // Comes after CloseLocked: until here this send's own use keeps the descriptor from being freed.
  ReleaseLocked();
  return result;
}
