#pragma once

#include <cstdint>

// Where the millisecond clock takes its readings from: a counter of known frequency and a
// clock that counts milliseconds by itself, for when the counter is unusable.
struct TClockSource {
  virtual ~TClockSource() = default;
  // Counts per second; 0 when there is no counter.
  virtual uint64_t Frequency() = 0;
  virtual uint64_t Counter() = 0;
  virtual uint32_t FallbackMs() = 0;
};

// An unsigned 32-bit millisecond count that wraps from 4294967295 to 0.
//
// The divisor is fixed once, at construction, from the source's frequency F: when F fits in
// 32 bits it is F div 1000, plus one when F mod 1000 is over 500; otherwise 0. A reading is the
// low 32 bits of Counter() div divisor, or FallbackMs() while the divisor is 0 (F of 0, of
// 2^32 or more, or below 501).
//
// Does not own the source, which must outlive the clock. Read() is as thread-safe as the
// source; the system clock's is safe from any thread.
class TMsClock {
 public:
  explicit TMsClock(TClockSource& src);
  TMsClock(const TMsClock&) = delete;
  TMsClock& operator=(const TMsClock&) = delete;

  uint32_t Divisor() const { return FDivisor; }
  uint32_t Read();

  // The program's clock on the monotonic clock; its divisor is fixed on first use.
  static TMsClock& System();

 private:
  TClockSource& FSource;
  uint32_t FDivisor;
};
