/*
 * Carries a signal out of its handler to the window thread. OnSignal writes a byte into a socket
 * pair, the notifier on the other end calls Drain, and Drain makes the message boxes unattended
 * before it invokes the callback. gWriteFd tells the handler where to write and also marks that a
 * TSessionEnd exists. Signals are caught after construction, but are acted on only once Watch has
 * created the notifier.
 */
#include "ui/sessionend.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "base/exception.h"
#include "ui/application.h"
#include "ui/messagebox.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> gWriteFd{-1};
struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];

extern "C" void OnSignal(int) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const int fd = gWriteFd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const char byte = 1;
    // A full socket already holds a request; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

TSessionEnd::TSessionEnd() {
  if (gWriteFd.load() >= 0) throw Exception("The session end is watched already");
  int fds[2];
  // Both ends are non-blocking: the handler must not hang on a full socket, and the read loop in
  // Drain has to stop once the socket is empty.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
    throw EOutOfResources(std::string("Cannot watch the session end: ") + std::strerror(errno));
  FReadFd = fds[0];
  // Stored before the handlers are installed, so the first signal already finds a descriptor.
  gWriteFd.store(fds[1]);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigset_t caught;
  sigemptyset(&caught);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &action, &gPrevious[i]);
    sigaddset(&caught, kSignals[i]);
  }
  // Threads started later (Qt's) inherit this mask, so the handler runs on
  // whichever thread; it only writes the byte.
  pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
}

TSessionEnd::TSessionEnd(std::function<void()> onSignal) : TSessionEnd() {
  Watch(std::move(onSignal));
}

void TSessionEnd::Watch(std::function<void()> onSignal) {
  FOnSignal = std::move(onSignal);
  FNotifier = std::make_unique<QSocketNotifier>(FReadFd, QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(),
                   [this] { Drain(); });
}

TSessionEnd::~TSessionEnd() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  // The notifier goes before the descriptor it watches is closed.
  FNotifier.reset();
  const int writeFd = gWriteFd.exchange(-1);
  close(writeFd);
  close(FReadFd);
  TMessageBox::SetUnattended(false);
}

void TSessionEnd::Drain() {
  // Everything waiting is read in one go, so three signals that arrive together lead to at most
  // one call of FOnSignal.
  char bytes[64];
  bool any = false;
  while (read(FReadFd, bytes, sizeof bytes) > 0) any = true;
  if (!any) return;
  TMessageBox::SetUnattended(true);
  if (Application) Application->Invoke(FOnSignal);
}
