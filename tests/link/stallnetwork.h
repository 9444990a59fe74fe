#pragma once

// A network of a test's own in which a display that never reads soon stalls the link's sends,
// and how a test sees that they have stalled.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "tests/app/privatenetwork.h"

// Moves the calling thread, and the threads it starts from then on, into a network namespace
// of its own with only loopback, up, in which every TCP socket has a send buffer of 4096 bytes
// (the receive buffers keep their size, so the link's one read still takes a whole run of
// requests); back into the former namespace at the end. Sockets belong to the namespace they
// were made in: make the displays and connect only meanwhile. Needs root; where it cannot,
// Entered() is false and nothing has changed.
class TStallNetwork {
 public:
  TStallNetwork() : FFormer(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    struct stat former {};
    if (FFormer < 0 || ::fstat(FFormer, &former) != 0 || !EnterPrivateNetwork()) return;
    // The buffer sizes are per namespace: never written unless this is a new one.
    struct stat now {};
    if (::stat("/proc/thread-self/ns/net", &now) != 0 || now.st_ino == former.st_ino) return;
    const int fd = ::open("/proc/sys/net/ipv4/tcp_wmem", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const char sizes[] = "4096 4096 4096";
    FEntered = ::write(fd, sizes, sizeof sizes - 1) == static_cast<ssize_t>(sizeof sizes - 1);
    ::close(fd);
  }
  ~TStallNetwork() {
    if (FFormer < 0) return;
    (void)::setns(FFormer, CLONE_NEWNET);
    ::close(FFormer);
  }
  TStallNetwork(const TStallNetwork&) = delete;
  TStallNetwork& operator=(const TStallNetwork&) = delete;

  bool Entered() const { return FEntered; }
  // The one line a test skips with when it cannot have the network.
  static const char* SkipReason() {
    return "cannot make a network namespace with small send buffers (needs root)";
  }

 private:
  int FFormer;
  bool FEntered = false;
};

// This process's socket connected to address:port (the link's, seen from the test), or -1.
inline int SocketTo(const std::string& address, uint16_t port) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int found = -1;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    char text[INET_ADDRSTRLEN] = {};
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == port &&
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) && address == text) {
      found = fd;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Waits until the socket's sender is inside a send that can make no progress: the socket takes
// no more bytes, none of its queue is on the way (so no acknowledgement can free room), and the
// queue has not changed for settle, longer than the sender's wait between tries. Gives the
// moment the queue last grew (the sender's last progress), or nothing once timeout has passed.
inline std::optional<std::chrono::steady_clock::time_point> WaitSendStalled(
    int fd, std::chrono::milliseconds settle = std::chrono::milliseconds(300),
    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  using TClock = std::chrono::steady_clock;
  const TClock::time_point start = TClock::now();
  TClock::time_point grew = start, changed = start;
  int last = -1;
  for (;;) {
    const TClock::time_point now = TClock::now();
    int queued = 0, unsent = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || ::ioctl(fd, SIOCOUTQNSD, &unsent) != 0)
      return std::nullopt;
    if (queued > last) grew = now;
    if (queued != last) changed = now;
    last = queued;
    pollfd room = {fd, POLLOUT, 0};
    const bool full = ::poll(&room, 1, 0) == 0;
    if (full && queued > 0 && unsent == queued && now - changed >= settle) return grew;
    if (now - start > timeout) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
