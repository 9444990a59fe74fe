#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a call on the window thread, so that
// the end of the session closes the window in order. The signal handler only
// writes a byte into a socket pair; the read end wakes the event loop, which
// runs onSignal through the application's Invoke. One at a time per process.
//
// The first construction in a process installs the handler, before anything
// can fail, and it stays installed until the process ends: from then on no
// session-end signal has its default action, so a signal during the end, or
// during a failed start-up, cannot change the exit code. A signal that comes
// while no object exists is dropped; one that comes before Watch is kept in
// the socket and acted on as soon as the event loop runs. SIGINT and SIGHUP
// that the process inherited as ignored (nohup, a background job of a
// non-interactive shell) stay ignored; SIGTERM is always taken, and the
// signals taken are unblocked, in case the parent left them blocked.
//
// When a signal is acted on, every open message box closes as its OK would
// and no later box waits for anyone (TMessageBox::SetUnattended), until this
// object is destroyed. Throws EOutOfResources when no socket pair can be
// made, and Watch when the event loop cannot watch it.
class TSessionEnd {
 public:
  TSessionEnd();
  // Both steps at once; needs the QCoreApplication.
  explicit TSessionEnd(std::function<void()> onSignal);
  ~TSessionEnd();
  TSessionEnd(const TSessionEnd&) = delete;
  TSessionEnd& operator=(const TSessionEnd&) = delete;

  // Starts delivering the signals to onSignal; needs the QCoreApplication,
  // which must outlive this object. Called once.
  void Watch(std::function<void()> onSignal);

 private:
  void Drain();

  std::function<void()> FOnSignal;
  int FReadFd = -1;
  std::unique_ptr<QSocketNotifier> FNotifier;
};
