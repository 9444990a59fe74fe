/*
 * Tests how TMsClock turns a counter into a 32-bit millisecond reading, and when it uses the
 * fall-back clock instead. A fake source supplies the frequency, count and fall-back value, so
 * each expected reading is exact. The last two tests use the real system clocks and compare them
 * with clock_gettime, within limits that allow for time passing between calls.
 */
#include "clock/msclock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "clock/monotonicsource.h"
#include "tests/clock/fakeclocksource.h"

namespace {

// The lowest frequency in the table that is too large for 32 bits; from here on the divisor is 0.
constexpr uint64_t k2p32 = uint64_t{1} << 32;
// No counter case in the table gives this reading, so it shows that the fall-back clock answered.
constexpr uint32_t kFallback = 777777;

struct TDivisorCase {
  uint64_t Frequency;
  uint32_t Divisor;
  uint64_t Counter;
  uint32_t Reading;  // kFallback where the fall-back clock must serve
};

void PrintTo(const TDivisorCase& c, std::ostream* os) {
  *os << "F" << c.Frequency;
}

class MsClockDivisor : public ::testing::TestWithParam<TDivisorCase> {};

// A divisor of 0 goes together with a reading from the fall-back clock.
TEST_P(MsClockDivisor, FixesDivisorAndReads) {
  const TDivisorCase& c = GetParam();
  TFakeClockSource src;
  src.Freq = c.Frequency;
  src.Count = c.Counter;
  src.Fallback = kFallback;
  TMsClock clock(src);
  EXPECT_EQ(clock.Divisor(), c.Divisor);
  EXPECT_EQ(clock.Read(), c.Reading);
}

// The divisor is the frequency over 1000, with one added when the remainder exceeds 500: 3,579,545
// gives 3579 remainder 545, so 3580. By this rule 501 gives 1, but 500 gives 0 and leaves no
// usable counter. The reading is truncated, not rounded: 123 over 2 is 61.
INSTANTIATE_TEST_SUITE_P(
    Table, MsClockDivisor,
    ::testing::Values(
        TDivisorCase{
            .Frequency = 1'000'000, .Divisor = 1000, .Counter = 5'000'999, .Reading = 5000},
        // A remainder of exactly 500 adds nothing; 501 adds one.
        TDivisorCase{.Frequency = 1'000'500, .Divisor = 1000, .Counter = 42'999, .Reading = 42},
        TDivisorCase{
            .Frequency = 1'000'501, .Divisor = 1001, .Counter = 1001 * 42 + 1000, .Reading = 42},
        TDivisorCase{.Frequency = 3'579'545,
                     .Divisor = 3580,
                     .Counter = 3580 * 12345 + 3579,
                     .Reading = 12345},
        TDivisorCase{.Frequency = 10'000'000,
                     .Divisor = 10000,
                     .Counter = 10'000ull * 86'400'000 + 9999,
                     .Reading = 86'400'000},
        TDivisorCase{.Frequency = 501, .Divisor = 1, .Counter = 123, .Reading = 123},
        TDivisorCase{.Frequency = 999, .Divisor = 1, .Counter = 123, .Reading = 123},
        TDivisorCase{.Frequency = 1500, .Divisor = 1, .Counter = 123, .Reading = 123},
        TDivisorCase{.Frequency = 1501, .Divisor = 2, .Counter = 123, .Reading = 61},
        TDivisorCase{
            .Frequency = k2p32 - 1, .Divisor = 4'294'967, .Counter = 4'294'967 * 9, .Reading = 9},
        // Only the low 32 bits of the quotient are the reading.
        TDivisorCase{.Frequency = 1'000'000,
                     .Divisor = 1000,
                     .Counter = (k2p32 + 7) * 1000 + 999,
                     .Reading = 7},
        TDivisorCase{.Frequency = 1'000'000,
                     .Divisor = 1000,
                     .Counter = (3 * k2p32 - 1) * 1000,
                     .Reading = 0xFFFFFFFF},
        // No usable counter: the fall-back clock serves.
        TDivisorCase{.Frequency = 0, .Divisor = 0, .Counter = 5'000'999, .Reading = kFallback},
        TDivisorCase{.Frequency = 500, .Divisor = 0, .Counter = 5'000'999, .Reading = kFallback},
        TDivisorCase{.Frequency = k2p32, .Divisor = 0, .Counter = 5'000'999, .Reading = kFallback},
        TDivisorCase{.Frequency = k2p32 + 1'000'000,
                     .Divisor = 0,
                     .Counter = 5'000'999,
                     .Reading = kFallback},
        TDivisorCase{
            .Frequency = ~uint64_t{0}, .Divisor = 0, .Counter = 5'000'999, .Reading = kFallback}));

TEST(MsClock, DivisorIsFixedAtConstruction) {
  TFakeClockSource src;
  src.Freq = 1'000'000;
  TMsClock clock(src);
  // Had Read asked for the frequency again, this 0 would send it to the fall-back clock. The
  // expected 2000 is 2,000,000 over the divisor of 1000 fixed earlier.
  src.Freq = 0;
  src.Count = 2'000'000;
  src.Fallback = kFallback;
  EXPECT_EQ(clock.Read(), 2000u);
  EXPECT_EQ(clock.Divisor(), 1000u);
  EXPECT_EQ(src.FrequencyCalls, 1);
}

// The sum is made in 64 bits and then cut to its low 32, so it wraps at the same point as the
// clock's own reading.
uint32_t MonotonicMs(clockid_t id) {
  timespec now{};
  clock_gettime(id, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
}

TEST(MsClock, SystemCountsMonotonicMilliseconds) {
  TMsClock& clock = TMsClock::System();
  EXPECT_EQ(&clock, &TMsClock::System());
  EXPECT_EQ(clock.Divisor(), 10000u);

  // Reading the reference before and after encloses the clock's value without assuming how long
  // the calls take.
  const uint32_t before = MonotonicMs(CLOCK_MONOTONIC);
  const uint32_t first = clock.Read();
  const uint32_t after = MonotonicMs(CLOCK_MONOTONIC);
  // Unsigned differences: right across a wrap of the count too.
  EXPECT_LE(first - before, after - before);

  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const uint32_t second = clock.Read();
  // sleep_for may wait longer than asked, so the upper limit is wide; the lower one leaves a
  // millisecond of slack.
  EXPECT_GE(second - first, 199u);
  EXPECT_LT(second - first, 2000u);
}

TEST(MonotonicClockSource, FallbackCountsMonotonicMilliseconds) {
  TMonotonicClockSource src;
  const uint32_t reference = MonotonicMs(CLOCK_MONOTONIC);
  const uint32_t fallback = src.FallbackMs();
  // The coarse clock lags by at most a scheduler tick or so.
  EXPECT_LT(static_cast<int32_t>(reference - fallback), 50);
  // The fall-back is read second and may be ahead. The signed cast turns such a difference into a
  // small negative number: 100 less 103 is -3, not a value near 2^32.
  EXPECT_GT(static_cast<int32_t>(reference - fallback), -50);
}

}  // namespace
