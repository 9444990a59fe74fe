#include "link/connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "link/socketerror.h"

TConnection::TConnection(int fd) : FFd(fd) {}

TConnection::~TConnection() {
  if (FFd >= 0) ::close(FFd);
}

bool TConnection::IsOpen() const {
  std::lock_guard lock(FMutex);
  return FOpen;
}

bool TConnection::IsEnded() const {
  std::lock_guard lock(FMutex);
  return FEnded;
}

void TConnection::CloseLocked() {
  if (!FOpen) return;
  FOpen = false;
  ::shutdown(FFd, SHUT_RDWR);
  if (FUsers == 0) {
    ::close(FFd);
    FFd = -1;
  }
}

void TConnection::Close(bool ended) {
  std::lock_guard lock(FMutex);
  if (ended) FEnded = true;
  CloseLocked();
}

bool TConnection::Acquire(int& fd) {
  std::lock_guard lock(FMutex);
  if (!FOpen) return false;
  ++FUsers;
  fd = FFd;
  return true;
}

void TConnection::Release() {
  std::lock_guard lock(FMutex);
  if (--FUsers == 0 && !FOpen && FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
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
  --FUsers;  // the descriptor is closed below or by the last user
  TSendResult result{TSendResult::Sent};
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
  if (FUsers == 0 && !FOpen && FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  return result;
}
