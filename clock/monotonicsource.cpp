/*
 * Reads the system clocks and scales their seconds and nanoseconds to the counts that TMsClock
 * divides or returns.
 */
#include "clock/monotonicsource.h"

#include <time.h>

uint64_t TMonotonicClockSource::Frequency() {
  timespec probe{};
  if (clock_getres(CLOCK_MONOTONIC, &probe) != 0 || clock_gettime(CLOCK_MONOTONIC, &probe) != 0)
    return 0;
  return kCountsPerSecond;
}

uint64_t TMonotonicClockSource::Counter() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  // One count is 1,000,000,000 / 10,000,000 = 100 ns, so 2 s and 500 ns give 20,000,005. Seconds
  // are widened first so that the product is taken in 64 bits.
  return static_cast<uint64_t>(now.tv_sec) * kCountsPerSecond +
         static_cast<uint64_t>(now.tv_nsec) / (1'000'000'000 / kCountsPerSecond);
}

uint32_t TMonotonicClockSource::FallbackMs() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) clock_gettime(CLOCK_REALTIME, &now);
  // Unsigned arithmetic: the count wraps at 2^32 like the clock it stands in for.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                               static_cast<uint64_t>(now.tv_nsec) / 1'000'000);
}
