#pragma once

#include <cstdint>

#include "clock/msclock.h"

// A timer counted in 55 ms ticks of a 32-bit millisecond clock.
struct TTickTimer {
  int32_t StartTick;
  int32_t ExpiryTick;
};

constexpr uint32_t kTickMs = 55;
// The most ticks a timer can run: 2^31 ms in 55 ms ticks.
constexpr int32_t kMaxTicks = 39045157;

// secs * 1675 div 92, truncated toward zero; one second is 18 ticks. The product is taken in
// signed 32 bits and wraps (two's complement) beyond +-1282079 seconds.
int32_t SecsToTicks(int32_t secs);

// Starts t for at most kMaxTicks ticks from the current tick of one reading of clk.
void StartTimer(TTickTimer& t, int32_t ticks, TMsClock& clk);

// Takes a fresh reading. A current tick below the start tick means the clock has wrapped since
// the start, and the tick is counted on past 2^32. Expired once the current tick is past the
// expiry tick: 18 ticks end 991 to 1045 ms after the start.
bool TimerExpired(const TTickTimer& t, TMsClock& clk);
