#pragma once

#include "clock/msclock.h"

// The system's clock source: CLOCK_MONOTONIC as a counter of 100 ns units (10 MHz, so the
// millisecond divisor is 10000), and as fall-back CLOCK_MONOTONIC_COARSE in milliseconds
// (CLOCK_REALTIME should even that fail). Frequency() is 0 when the monotonic clock cannot be
// read. Stateless: every member is safe from any thread.
class TMonotonicClockSource : public TClockSource {
 public:
  static constexpr uint64_t kCountsPerSecond = 10'000'000;

  uint64_t Frequency() override;
  uint64_t Counter() override;
  uint32_t FallbackMs() override;
};
