#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a call on the window thread, so that
// the end of the session closes the window in order. The signal handler only
// writes a byte into a socket pair; the read end wakes the event loop, which
// runs onSignal through the application's Invoke. One at a time per process;
// the destructor puts the previous signal actions back.
class TSessionEnd {
 public:
  explicit TSessionEnd(std::function<void()> onSignal);
  ~TSessionEnd();
  TSessionEnd(const TSessionEnd&) = delete;
  TSessionEnd& operator=(const TSessionEnd&) = delete;

 private:
  void Drain();

  std::function<void()> FOnSignal;
  int FReadFd = -1;
  std::unique_ptr<QSocketNotifier> FNotifier;
};
