#include "ui/sessionend.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/exception.h"
#include "ui/application.h"
#include "ui/messagebox.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> gWriteFd{-1};
// Handlers between their look at gWriteFd and the end of their write: the
// descriptor is closed only once none is left.
std::atomic<int> gWriting{0};
std::once_flag gInstalled;

void OnSessionSignal(int) {
  const int saved = errno;
  gWriting.fetch_add(1);
  const int fd = gWriteFd.load();
  if (fd >= 0) {
    const char byte = 1;
    // A full socket already holds a request; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  gWriting.fetch_sub(1);
  errno = saved;
}

// Once per process, for good: a handler given back before the process ends
// would let a late signal end it with the signal's status.
void InstallHandler() {
  struct sigaction action {};
  action.sa_handler = OnSessionSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigset_t taken;
  sigemptyset(&taken);
  for (const int signal : kSignals) {
    struct sigaction inherited {};
    sigaction(signal, nullptr, &inherited);
    if (signal != SIGTERM && inherited.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
    sigaddset(&taken, signal);
  }
  // Threads started later (Qt's) inherit this mask, so the handler runs on
  // whichever thread; it only writes the byte.
  pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
}

}  // namespace

TSessionEnd::TSessionEnd() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
    const int error = errno;
    // Caught all the same, so that the failed start-up keeps its exit code.
    std::call_once(gInstalled, InstallHandler);
    throw EOutOfResources(std::string("Cannot watch the session end: ") + std::strerror(error));
  }
  int none = -1;
  if (!gWriteFd.compare_exchange_strong(none, fds[1])) {
    close(fds[0]);
    close(fds[1]);
    throw Exception("The session end is watched already");
  }
  FReadFd = fds[0];
  // After the pipe: a signal the parent left pending arrives at the unblock
  // and must find it.
  std::call_once(gInstalled, InstallHandler);
}

TSessionEnd::TSessionEnd(std::function<void()> onSignal) : TSessionEnd() {
  Watch(std::move(onSignal));
}

void TSessionEnd::Watch(std::function<void()> onSignal) {
  if (!QAbstractEventDispatcher::instance())
    throw EOutOfResources("Cannot watch the session end: no event loop");
  FOnSignal = std::move(onSignal);
  FNotifier = std::make_unique<QSocketNotifier>(FReadFd, QSocketNotifier::Read);
  if (!FNotifier->isValid() || !FNotifier->isEnabled())
    throw EOutOfResources("Cannot watch the session end: the event loop refuses it");
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(),
                   [this] { Drain(); });
}

TSessionEnd::~TSessionEnd() {
  FNotifier.reset();
  const int writeFd = gWriteFd.exchange(-1);
  while (gWriting.load() != 0) std::this_thread::yield();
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
