#pragma once

#include "clock/msclock.h"

// A clock source that stands still until told. SetMs puts both clocks at one millisecond
// count: the counter in 10 MHz units (the last 100 ns of that millisecond, so a reading that
// rounded instead of truncating would show), the fall-back as its low 32 bits.
struct TFakeClockSource : TClockSource {
  uint64_t Freq = 0;
  uint64_t Count = 0;
  uint32_t Fallback = 0;
  int FrequencyCalls = 0;

  uint64_t Frequency() override {
    ++FrequencyCalls;
    return Freq;
  }
  uint64_t Counter() override { return Count; }
  uint32_t FallbackMs() override { return Fallback; }

  void SetMs(uint64_t ms) {
    Count = ms * 10'000 + 9'999;
    Fallback = static_cast<uint32_t>(ms);
  }
};
