#include "link/connectwait.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TWaitCase {
  int TimeoutMs;
  int64_t FinishAtMs;  // when the fake attempt finishes
  bool Finished;
  std::vector<int64_t> Looks;
};

std::ostream& operator<<(std::ostream& os, const TWaitCase& c) {
  return os << "timeout " << c.TimeoutMs << " finish " << c.FinishAtMs;
}

std::vector<int64_t> Steps(int64_t last) {
  std::vector<int64_t> looks;
  for (int64_t t = 125; t <= last; t += 125) looks.push_back(t);
  return looks;
}

class WaitInLooksTest : public testing::TestWithParam<TWaitCase> {};

// A fake clock: sleeping moves it to the offset; the attempt finishes at FinishAtMs.
TEST_P(WaitInLooksTest, LooksOnTheSchedule) {
  int64_t now = 0;
  std::vector<int64_t> looks;
  const bool finished = WaitInLooks(
      GetParam().TimeoutMs,
      [&] {
        looks.push_back(now);
        return now >= GetParam().FinishAtMs;
      },
      [&](int64_t offset) {
        EXPECT_GE(offset, now);
        now = offset;
      });
  EXPECT_EQ(finished, GetParam().Finished);
  EXPECT_EQ(looks, GetParam().Looks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaitInLooksTest,
    testing::Values(
        // Accepted at once: noticed at the first look, not before.
        TWaitCase{.TimeoutMs = 2000, .FinishAtMs = 0, .Finished = true, .Looks = {125}},
        // Refused after 300 ms: the first look after it.
        TWaitCase{.TimeoutMs = 2000, .FinishAtMs = 300, .Finished = true, .Looks = {125, 250, 375}},
        // Accepted at 1990 ms counts, at the 2000-ms look.
        TWaitCase{.TimeoutMs = 2000, .FinishAtMs = 1990, .Finished = true, .Looks = Steps(2000)},
        TWaitCase{.TimeoutMs = 2000, .FinishAtMs = 1875, .Finished = true, .Looks = Steps(1875)},
        // No outcome by the last look: 16 looks, then the time-out.
        TWaitCase{.TimeoutMs = 2000, .FinishAtMs = 2001, .Finished = false, .Looks = Steps(2000)},
        TWaitCase{
            .TimeoutMs = 260, .FinishAtMs = 1000, .Finished = false, .Looks = {125, 250, 260}},
        TWaitCase{.TimeoutMs = 250, .FinishAtMs = 1000, .Finished = false, .Looks = {125, 250}},
        TWaitCase{.TimeoutMs = 100, .FinishAtMs = 0, .Finished = true, .Looks = {100}},
        TWaitCase{.TimeoutMs = 0, .FinishAtMs = 0, .Finished = true, .Looks = {0}},
        TWaitCase{.TimeoutMs = -5, .FinishAtMs = 1, .Finished = false, .Looks = {0}}));

TEST(WaitInLooksTest, TwoThousandMillisecondsAreSixteenLooks) {
  int looks = 0;
  WaitInLooks(
      2000, [&] { return ++looks, false; }, [](int64_t) {});
  EXPECT_EQ(looks, 16);
}

}  // namespace
