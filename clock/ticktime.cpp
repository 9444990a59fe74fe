#include "clock/ticktime.h"

#include <algorithm>

int32_t SecsToTicks(int32_t secs) {
  // The 32-bit product wraps; done in 64 bits and cut back, so the wrap is defined.
  const auto product = static_cast<int32_t>(static_cast<int64_t>(secs) * 1675);
  return product / 92;
}

void StartTimer(TTickTimer& t, int32_t ticks, TMsClock& clk) {
  t.StartTick = static_cast<int32_t>(clk.Read() / kTickMs);
  t.ExpiryTick = t.StartTick + std::min(ticks, kMaxTicks);
}

bool TimerExpired(const TTickTimer& t, TMsClock& clk) {
  const uint32_t reading = clk.Read();
  int64_t current = reading / kTickMs;
  if (current < t.StartTick) current = (int64_t{reading} + (int64_t{1} << 32)) / kTickMs;
  return current > t.ExpiryTick;
}
