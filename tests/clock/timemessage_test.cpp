/*
 * Checks how a time of day becomes an eight-byte message: byte 0x02, two digits each for hour,
 * minute and second, then byte 0x03. One table feeds TLocalTime values straight to TimeMessage,
 * while a second starts from a tm and a nanosecond count, so LocalTimeOf and the framing are
 * checked together. The other tests expect ETimeError for fields out of range and read the real
 * clock in a temporary zone under a 12-hour locale. That last test changes the locale and TZ for
 * the whole process, so TZ is saved first and put back before the results are judged.
 */
#include "clock/timemessage.h"

#include <gtest/gtest.h>
#include <time.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <optional>

#include "clock/etimeerror.h"

namespace {

struct TMessageCase {
  TLocalTime Time;
  const char* Bytes;
};

// GoogleTest finds this by argument-dependent lookup and shows a failing row as a time; without it
// the row would be printed as raw bytes.
void PrintTo(const TMessageCase& c, std::ostream* os) {
  *os << c.Time.Hour << ":" << c.Time.Minute << ":" << c.Time.Second << "." << c.Time.Millisecond;
}

class TimeMessageTable : public ::testing::TestWithParam<TMessageCase> {};

TEST_P(TimeMessageTable, FramesSixDigits) {
  const std::string message = TimeMessage(GetParam().Time);
  // The length is given explicitly: one start byte, six digits and one end byte make 8.
  EXPECT_EQ(message, std::string(GetParam().Bytes, 8));
}

// A hex escape in C++ swallows every hex digit after it, so "\x02" stands as a literal of its own
// before "090807"; written together, the digits would become part of the escape. The first rows
// spell each digit as its ASCII code instead, 14:05:09 being 31 34 30 35 30 39.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeMessageTable,
    ::testing::Values(TMessageCase{{.Hour = 14, .Minute = 5, .Second = 9, .Millisecond = 0},
                                   "\x02\x31\x34\x30\x35\x30\x39\x03"},
                      TMessageCase{{.Hour = 0, .Minute = 0, .Second = 0, .Millisecond = 0},
                                   "\x02\x30\x30\x30\x30\x30\x30\x03"},
                      // Milliseconds are dropped, never rounded up.
                      TMessageCase{{.Hour = 23, .Minute = 59, .Second = 59, .Millisecond = 999},
                                   "\x02\x32\x33\x35\x39\x35\x39\x03"},
                      TMessageCase{{.Hour = 9, .Minute = 8, .Second = 7, .Millisecond = 500},
                                   "\x02"
                                   "090807\x03"},
                      TMessageCase{{.Hour = 13, .Minute = 0, .Second = 0, .Millisecond = 0},
                                   "\x02"
                                   "130000\x03"}));

// Hour and minute pass unchanged; TmSec and Nanoseconds become Second and Millisecond.
struct TBrokenDownCase {
  // TmSec is the input and may be 60, as tm allows; Second is the expected result.
  int Hour, Minute, TmSec;
  long Nanoseconds;
  int Second, Millisecond;
  const char* Digits;
};

void PrintTo(const TBrokenDownCase& c, std::ostream* os) {
  *os << c.Hour << ":" << c.Minute << ":" << c.TmSec << "+" << c.Nanoseconds << "ns";
}

class LocalTimeOfTable : public ::testing::TestWithParam<TBrokenDownCase> {};

TEST_P(LocalTimeOfTable, FieldsAndMessage) {
  const TBrokenDownCase& c = GetParam();
  // Zeroed first, because only the three clock fields are filled in and the rest must not be
  // indeterminate.
  tm local{};
  local.tm_hour = c.Hour;
  local.tm_min = c.Minute;
  local.tm_sec = c.TmSec;
  const TLocalTime time = LocalTimeOf(local, c.Nanoseconds);
  EXPECT_EQ(time.Hour, c.Hour);
  EXPECT_EQ(time.Minute, c.Minute);
  EXPECT_EQ(time.Second, c.Second);
  EXPECT_EQ(time.Millisecond, c.Millisecond);
  EXPECT_EQ(TimeMessage(time), "\x02" + std::string(c.Digits) + "\x03");
}

// The rows sit on the edges of the division by 1,000,000: 999,999 ns still gives millisecond 0,
// and 1,000,000 ns is the first count to give 1. In the last row second 60 becomes 59 while its
// 500 ms are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalTimeOfTable,
    ::testing::Values(TBrokenDownCase{.Hour = 14,
                                      .Minute = 5,
                                      .TmSec = 9,
                                      .Nanoseconds = 0,
                                      .Second = 9,
                                      .Millisecond = 0,
                                      .Digits = "140509"},
                      TBrokenDownCase{.Hour = 0,
                                      .Minute = 0,
                                      .TmSec = 0,
                                      .Nanoseconds = 999'999,
                                      .Second = 0,
                                      .Millisecond = 0,
                                      .Digits = "000000"},
                      // Truncated to the millisecond, and the message to the second.
                      TBrokenDownCase{.Hour = 23,
                                      .Minute = 59,
                                      .TmSec = 59,
                                      .Nanoseconds = 999'999'999,
                                      .Second = 59,
                                      .Millisecond = 999,
                                      .Digits = "235959"},
                      TBrokenDownCase{.Hour = 12,
                                      .Minute = 30,
                                      .TmSec = 1,
                                      .Nanoseconds = 1'000'000,
                                      .Second = 1,
                                      .Millisecond = 1,
                                      .Digits = "123001"},
                      // A leap second stays within the seconds' digits.
                      TBrokenDownCase{.Hour = 23,
                                      .Minute = 59,
                                      .TmSec = 60,
                                      .Nanoseconds = 0,
                                      .Second = 59,
                                      .Millisecond = 0,
                                      .Digits = "235959"},
                      TBrokenDownCase{.Hour = 8,
                                      .Minute = 59,
                                      .TmSec = 60,
                                      .Nanoseconds = 500'000'000,
                                      .Second = 59,
                                      .Millisecond = 500,
                                      .Digits = "085959"}));

TEST(TimeMessage, FieldOutOfRangeThrows) {
  // Each row breaks a single field, so a throw can be put down to that field. 24 and 60 are the
  // first values past the end, and 100 would also need a third digit.
  const TLocalTime bad[] = {{.Hour = 24, .Minute = 0, .Second = 0, .Millisecond = 0},
                            {.Hour = -1, .Minute = 0, .Second = 0, .Millisecond = 0},
                            {.Hour = 0, .Minute = 60, .Second = 0, .Millisecond = 0},
                            {.Hour = 0, .Minute = -1, .Second = 0, .Millisecond = 0},
                            {.Hour = 0, .Minute = 0, .Second = 60, .Millisecond = 0},
                            {.Hour = 100, .Minute = 0, .Second = 0, .Millisecond = 0}};
  for (const TLocalTime& t : bad) {
    // All rows share one EXPECT_THROW, so the trace tells which of them failed.
    SCOPED_TRACE(testing::Message() << t.Hour << ":" << t.Minute << ":" << t.Second);
    EXPECT_THROW(TimeMessage(t), ETimeError);
  }
}

// A locale with a 12-hour clock where one is installed; the message never consults the locale.
const char* UseTwelveHourLocale() {
  // Systems spell the same locale differently. setlocale returns null and changes nothing for a
  // name that is not installed, so the next spelling can simply be tried.
  for (const char* name : {"en_US.UTF-8", "en_US.utf8", "en_US"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      // Streams and other C++ formatting follow the global std::locale, so it is set as well as
      // the C locale.
      std::locale::global(std::locale(name));
      return name;
    }
  }
  std::setlocale(LC_ALL, "C");
  return "C";
}

TEST(TimeMessage, AfternoonStaysTwentyFourHourUnderTwelveHourLocale) {
  const char* locale = UseTwelveHourLocale();
  // Puts the locale in the test report, since the test also runs under "C" where no 12-hour locale
  // is installed.
  RecordProperty("locale", locale);
  EXPECT_EQ(TimeMessage(13, 0, 0),
            "\x02"
            "130000\x03")
      << locale;

  // LocalTimeNow in a fixed zone chosen to make the local hour 15 (16 when UTC is 15 already),
  // so local time, not UTC, and the 24-hour count both show.
  const char* oldTz = std::getenv("TZ");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = oldTz ? std::optional<std::string>(oldTz) : std::nullopt;
  timespec before{}, after{};
  TLocalTime now{};
  tm expected{};
  // The clock reads on either side of LocalTimeNow must fall in the same second, or the expected
  // fields could differ by a carry. Up to five attempts are made to get such a pair.
  for (int attempt = 0; attempt < 5; ++attempt) {
    clock_gettime(CLOCK_REALTIME, &before);
    tm utc{};
    gmtime_r(&before.tv_sec, &utc);
    const int target = utc.tm_hour == 15 ? 16 : 15;
    // Hours to add to UTC, from 1 to 23. At 10 h UTC it is 5; at 20 h it is (15 - 20 + 24) % 24 =
    // 19, which reaches 15 h on the next day.
    const int east = (target - utc.tm_hour + 24) % 24;
    // POSIX counts TZ offsets westward, so the minus sign puts the zone east of UTC: "VXT-5" is
    // five hours ahead.
    setenv("TZ", ("VXT-" + std::to_string(east)).c_str(), 1);
    now = LocalTimeNow();
    clock_gettime(CLOCK_REALTIME, &after);
    // Shifting the seconds and using gmtime_r gives the expected local fields without going
    // through the TZ setting under test.
    const time_t shifted = before.tv_sec + east * 3600;
    gmtime_r(&shifted, &expected);
    if (before.tv_sec == after.tv_sec) break;
  }
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Makes the C library take up the restored TZ. This comes before the ASSERT, which leaves the
  // function on failure and would otherwise leave the test zone in place.
  tzset();
  ASSERT_EQ(before.tv_sec, after.tv_sec) << "the second changed on every attempt";
  EXPECT_GE(now.Hour, 13);
  EXPECT_EQ(now.Hour, expected.tm_hour);
  EXPECT_EQ(now.Minute, expected.tm_min);
  EXPECT_EQ(now.Second, expected.tm_sec);
  EXPECT_GE(now.Millisecond, before.tv_nsec / 1'000'000);
  EXPECT_LE(now.Millisecond, after.tv_nsec / 1'000'000);
  // Position 1 skips the start byte. The hour is 15 or 16 here, so to_string gives two digits
  // without padding.
  EXPECT_EQ(TimeMessage(now).substr(1, 2), std::to_string(now.Hour));
}

}  // namespace
