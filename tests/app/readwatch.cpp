#include "tests/app/readwatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

TReadWatch::TReadWatch(const std::string& dir) : FFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
  if (!FFd.Valid() ||
      ::inotify_add_watch(FFd.Get(), dir.c_str(), IN_CLOSE_NOWRITE | IN_MOVED_TO) < 0)
    throw std::runtime_error("inotify failed on " + dir);
}

bool TReadWatch::WaitFor(uint32_t mask, const std::string& name, pid_t pid,
                         std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{FFd.Get(), POLLIN, 0};
    if (::poll(&ready, 1, 50) > 0) {
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = ::read(FFd.Get(), buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & mask) && event->len > 0 && name == event->name) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return false;
  }
  return false;
}
