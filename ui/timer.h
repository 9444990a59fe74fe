#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

// A periodic tick on the thread that made the timer. It runs while Interval
// is not 0, Enabled is true and OnTimer is set, all three together. Switching
// it on (or changing Interval or OnTimer while on) starts a full interval;
// switching it off stops the ticks at once; setting the current value
// changes nothing. A tick that falls due while the thread is busy arrives
// once, when it handles messages again. Ticks run through the application's
// Invoke, so an exception from OnTimer leaves the timer as it was.
//
// Starting throws EOutOfResources "Not enough timers available" when no
// system timer can be had (also on a thread without an event loop).
class TTimer : public QObject {
  Q_OBJECT

 public:
  explicit TTimer(QObject* parent = nullptr);

  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t milliseconds);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  const std::function<void()>& OnTimer() const { return FOnTimer; }
  void SetOnTimer(std::function<void()> handler);

  // Whether a system timer is set now.
  bool Running() const { return FTimer.isActive(); }

 private:
  void UpdateTimer();

  uint32_t FInterval = 1000;
  bool FEnabled = true;
  std::function<void()> FOnTimer;
  QTimer FTimer;
};
