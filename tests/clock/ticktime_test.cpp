#include "clock/ticktime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "tests/clock/fakeclocksource.h"

namespace {

constexpr uint64_t k2p32 = uint64_t{1} << 32;
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

struct TSecsCase {
  int32_t Secs;
  int32_t Ticks;
};

void PrintTo(const TSecsCase& c, std::ostream* os) {
  *os << c.Secs << "s";
}

class SecsToTicksTable : public ::testing::TestWithParam<TSecsCase> {};

TEST_P(SecsToTicksTable, MultipliesIn32Bits) {
  EXPECT_EQ(SecsToTicks(GetParam().Secs), GetParam().Ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecsToTicksTable,
    ::testing::Values(TSecsCase{0, 0}, TSecsCase{1, 18}, TSecsCase{2, 36}, TSecsCase{5, 91},
                      TSecsCase{60, 1092}, TSecsCase{3600, 65543}, TSecsCase{86400, 1573043},
                      // Truncation toward zero.
                      TSecsCase{-1, -18}, TSecsCase{-60, -1092},
                      // The last product that fits in 32 bits, then the wrap.
                      TSecsCase{1282079, 23342199}, TSecsCase{1282080, -23342209},
                      TSecsCase{-1282080, 23342209}, TSecsCase{2564160, 7},
                      TSecsCase{kInt32Max, 23342195}, TSecsCase{kInt32Min, -23342213}));

struct TStartCase {
  uint64_t Ms;
  int32_t Ticks;
  int32_t StartTick;
  int32_t ExpiryTick;
};

void PrintTo(const TStartCase& c, std::ostream* os) {
  *os << c.Ms << "ms_" << c.Ticks << "ticks";
}

class StartTimerTable : public ::testing::TestWithParam<TStartCase> {};

TEST_P(StartTimerTable, SetsStartAndExpiry) {
  const TStartCase& c = GetParam();
  TFakeClockSource src;
  src.Freq = 10'000'000;
  src.SetMs(c.Ms);
  TMsClock clock(src);
  TTickTimer t{};
  StartTimer(t, c.Ticks, clock);
  EXPECT_EQ(t.StartTick, c.StartTick);
  EXPECT_EQ(t.ExpiryTick, c.ExpiryTick);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartTimerTable,
    ::testing::Values(
        TStartCase{.Ms = 0, .Ticks = 18, .StartTick = 0, .ExpiryTick = 18},
        TStartCase{.Ms = 54, .Ticks = 18, .StartTick = 0, .ExpiryTick = 18},
        TStartCase{.Ms = 55, .Ticks = 18, .StartTick = 1, .ExpiryTick = 19},
        TStartCase{.Ms = k2p32 - 1, .Ticks = 18, .StartTick = 78090314, .ExpiryTick = 78090332},
        // The reading is the low 32 bits: a second lap starts low again.
        TStartCase{.Ms = k2p32 + 110, .Ticks = 18, .StartTick = 2, .ExpiryTick = 20},
        TStartCase{.Ms = 1000, .Ticks = 0, .StartTick = 18, .ExpiryTick = 18},
        TStartCase{.Ms = 1000, .Ticks = -5, .StartTick = 18, .ExpiryTick = 13},
        TStartCase{.Ms = 1000, .Ticks = kMaxTicks, .StartTick = 18, .ExpiryTick = 18 + kMaxTicks},
        TStartCase{
            .Ms = 1000, .Ticks = kMaxTicks + 1, .StartTick = 18, .ExpiryTick = 18 + kMaxTicks},
        TStartCase{.Ms = k2p32 - 1,
                   .Ticks = kInt32Max,
                   .StartTick = 78090314,
                   .ExpiryTick = 78090314 + kMaxTicks}));

// Steps a fake clock one millisecond at a time from the start and gives the milliseconds until
// the first test that finds the timer expired (or the limit).
uint64_t HoldMs(TFakeClockSource& src, uint64_t startMs, int32_t ticks, uint64_t limit = 5000) {
  src.SetMs(startMs);
  TMsClock clock(src);
  TTickTimer t{};
  StartTimer(t, ticks, clock);
  uint64_t elapsed = 0;
  while (!TimerExpired(t, clock) && elapsed < limit) src.SetMs(startMs + ++elapsed);
  return elapsed;
}

struct THoldCase {
  const char* Name;
  uint64_t StartMs;
  bool Wraps;  // the 32-bit reading wraps during the hold
};

void PrintTo(const THoldCase& c, std::ostream* os) {
  *os << c.Name;
}

class HoldTable : public ::testing::TestWithParam<std::tuple<THoldCase, uint64_t>> {};

// One second is 18 ticks, and the hold ends 19 ticks after the start tick began: 1045 ms less
// the start's offset into its tick, so 991 to 1045 ms, also across the wrap.
TEST_P(HoldTable, OneSecondEndsNineteenTicksAfterStartTickBegan) {
  const auto& [c, frequency] = GetParam();
  TFakeClockSource src;
  src.Freq = frequency;
  for (uint64_t start = c.StartMs; start < c.StartMs + 55; ++start) {
    SCOPED_TRACE(start);
    const uint64_t hold = HoldMs(src, start, SecsToTicks(1));
    EXPECT_EQ(hold, 1045 - (start % k2p32) % 55);
    EXPECT_GE(hold, 991u);
    EXPECT_LE(hold, 1045u);
  }
  src.SetMs(c.StartMs);
  const uint32_t startReading = TMsClock(src).Read();
  src.SetMs(c.StartMs + 1100);
  EXPECT_EQ(TMsClock(src).Read() < startReading, c.Wraps);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HoldTable,
    ::testing::Combine(::testing::Values(THoldCase{"Zero", 0, false},
                                         THoldCase{"Day", 86'400'000, false},
                                         THoldCase{"BeforeWrap", k2p32 - 1200, false},
                                         // The last tick before the wrap is 26 ms long.
                                         THoldCase{"LastTick", k2p32 - 26, true},
                                         THoldCase{"AcrossWrap", k2p32 - 1045, true},
                                         THoldCase{"MidHold", k2p32 - 500, true},
                                         THoldCase{"SecondLap", 2 * k2p32 - 30, true}),
                       // Counter and fall-back clock.
                       ::testing::Values(uint64_t{10'000'000}, uint64_t{0})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).Name) +
             (std::get<1>(info.param) ? "Counter" : "Fallback");
    });

TEST(TickTimer, ShortAndNegativeTimers) {
  TFakeClockSource src;
  src.Freq = 10'000'000;
  // No ticks: expires when the next tick begins.
  EXPECT_EQ(HoldMs(src, 5 * 55 + 20, 0), 35u);
  // The tick that the wrap splits lasts its full 55 ms: 26 before the wrap, 29 after.
  EXPECT_EQ(HoldMs(src, k2p32 - 1, 0), 30u);
  // Already past: the first test says expired.
  EXPECT_EQ(HoldMs(src, 1000, -5), 0u);
  EXPECT_EQ(HoldMs(src, k2p32 - 1, kInt32Min), 0u);
}

TEST(TickTimer, LongTimerStartedBeforeWrapRunsOnAfterIt) {
  TFakeClockSource src;
  src.Freq = 10'000'000;
  src.SetMs(k2p32 - 1000);
  TMsClock clock(src);
  TTickTimer t{};
  StartTimer(t, SecsToTicks(60), clock);
  src.SetMs(k2p32 + 10'000);
  EXPECT_FALSE(TimerExpired(t, clock));
  src.SetMs(k2p32 + 59'098);
  EXPECT_FALSE(TimerExpired(t, clock));
  src.SetMs(k2p32 + 59'099);
  EXPECT_TRUE(TimerExpired(t, clock));
}

TEST(TickTimer, HoldOnSystemClockLastsAboutOneSecond) {
  TMsClock& clock = TMsClock::System();
  const auto began = std::chrono::steady_clock::now();
  TTickTimer t{};
  StartTimer(t, SecsToTicks(1), clock);
  while (!TimerExpired(t, clock)) {
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - began)
                      .count();
  EXPECT_GE(ms, 990);
  EXPECT_LE(ms, 1045 + 500);
}

}  // namespace
