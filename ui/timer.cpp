#include "ui/timer.h"

#include <climits>

#include "base/exception.h"
#include "ui/application.h"

TTimer::TTimer(QObject* parent) : QObject(parent) {
  FTimer.setTimerType(Qt::PreciseTimer);
  connect(&FTimer, &QTimer::timeout, this, [this] {
    if (!FOnTimer) return;
    // The handler may replace OnTimer; run a copy.
    const std::function<void()> handler = FOnTimer;
    if (Application) {
      Application->Invoke(handler);
    } else {
      try {
        handler();
      } catch (...) {
        // Without an application there is nobody to tell; nothing may cross
        // the event loop.
      }
    }
  });
}

void TTimer::SetInterval(uint32_t milliseconds) {
  if (milliseconds == FInterval) return;
  FInterval = milliseconds;
  UpdateTimer();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  UpdateTimer();
}

void TTimer::SetOnTimer(std::function<void()> handler) {
  FOnTimer = std::move(handler);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  FTimer.stop();
  if (FInterval == 0 || !FEnabled || !FOnTimer) return;
  if (FInterval <= static_cast<uint32_t>(INT_MAX)) FTimer.start(static_cast<int>(FInterval));
  // Qt reports a timer it could not get as active with id 0.
  if (!FTimer.isActive() || FTimer.timerId() <= 0)
    throw EOutOfResources("Not enough timers available");
}
