/*
 * Scales a source's counter down to a wrapping millisecond count, with a fall-back for unusable
 * frequencies.
 */
#include "clock/msclock.h"

#include "clock/monotonicsource.h"

namespace {

uint32_t DivisorFor(uint64_t frequency) {
  if (frequency >> 32 != 0) return 0;
  const auto low = static_cast<uint32_t>(frequency);
  return low / 1000 + (low % 1000 > 500 ? 1 : 0);
}

}  // namespace

TMsClock::TMsClock(TClockSource& src) : FSource(src), FDivisor(DivisorFor(src.Frequency())) {}

uint32_t TMsClock::Read() {
  if (FDivisor == 0) return FSource.FallbackMs();
  return static_cast<uint32_t>(FSource.Counter() / FDivisor);
}

TMsClock& TMsClock::System() {
  // Declared before the clock, which keeps a reference to it, so it is destroyed after.
  static TMonotonicClockSource source;
  static TMsClock clock(source);
  return clock;
}
