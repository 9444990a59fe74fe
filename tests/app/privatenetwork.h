#pragma once

// Port 23 for the tests that need the displays' real port. Where this process
// may (root), it moves into a network namespace of its own with only the
// loopback interface, up: there 127.0.0.0/8 is its own, so parallel test runs
// cannot take each other's port 23. Children inherit the namespace. Called
// before any thread starts (a namespace is per thread until then).

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

// Whether the namespace was entered; false leaves this process where it was.
inline bool EnterPrivateNetwork() {
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ::close(fd);
  return up;
}

// Whether a listener can bind port 23 on address now.
inline bool CanBindPort23(const std::string& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(23);
  const bool parsed = ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1;
  const bool bound =
      parsed && ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
  ::close(fd);
  return bound;
}

// The one line a test skips with when it cannot have the port.
inline const char* Port23SkipReason() {
  return "cannot bind port 23 on loopback (needs root, or it is in use)";
}
