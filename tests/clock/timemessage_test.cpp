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

void PrintTo(const TMessageCase& c, std::ostream* os) {
  *os << c.Time.Hour << ":" << c.Time.Minute << ":" << c.Time.Second << "." << c.Time.Millisecond;
}

class TimeMessageTable : public ::testing::TestWithParam<TMessageCase> {};

TEST_P(TimeMessageTable, FramesSixDigits) {
  const std::string message = TimeMessage(GetParam().Time);
  EXPECT_EQ(message, std::string(GetParam().Bytes, 8));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimeMessageTable,
    ::testing::Values(TMessageCase{{14, 5, 9, 0}, "\x02\x31\x34\x30\x35\x30\x39\x03"},
                      TMessageCase{{0, 0, 0, 0}, "\x02\x30\x30\x30\x30\x30\x30\x03"},
                      // Milliseconds are dropped, never rounded up.
                      TMessageCase{{23, 59, 59, 999}, "\x02\x32\x33\x35\x39\x35\x39\x03"},
                      TMessageCase{{9, 8, 7, 500},
                                   "\x02"
                                   "090807\x03"},
                      TMessageCase{{13, 0, 0, 0},
                                   "\x02"
                                   "130000\x03"}));

TEST(TimeMessage, FieldOutOfRangeThrows) {
  const TLocalTime bad[] = {{24, 0, 0, 0}, {-1, 0, 0, 0}, {0, 60, 0, 0},
                            {0, -1, 0, 0}, {0, 0, 60, 0}, {100, 0, 0, 0}};
  for (const TLocalTime& t : bad) {
    SCOPED_TRACE(testing::Message() << t.Hour << ":" << t.Minute << ":" << t.Second);
    EXPECT_THROW(TimeMessage(t), ETimeError);
  }
}

// A locale with a 12-hour clock where one is installed; the message never consults the locale.
const char* UseTwelveHourLocale() {
  for (const char* name : {"en_US.UTF-8", "en_US.utf8", "en_US"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      std::locale::global(std::locale(name));
      return name;
    }
  }
  std::setlocale(LC_ALL, "C");
  return "C";
}

TEST(TimeMessage, AfternoonStaysTwentyFourHourUnderTwelveHourLocale) {
  const char* locale = UseTwelveHourLocale();
  RecordProperty("locale", locale);
  EXPECT_EQ(TimeMessage(13, 0, 0),
            "\x02"
            "130000\x03")
      << locale;

  // LocalTimeNow in a fixed zone chosen to make the local hour 15 (16 when UTC is 15 already),
  // so local time, not UTC, and the 24-hour count both show.
  const char* oldTz = std::getenv("TZ");
  const std::optional<std::string> saved = oldTz ? std::optional<std::string>(oldTz) : std::nullopt;
  timespec before{}, after{};
  TLocalTime now{};
  tm expected{};
  for (int attempt = 0; attempt < 5; ++attempt) {
    clock_gettime(CLOCK_REALTIME, &before);
    tm utc{};
    gmtime_r(&before.tv_sec, &utc);
    const int target = utc.tm_hour == 15 ? 16 : 15;
    const int east = (target - utc.tm_hour + 24) % 24;
    setenv("TZ", ("VXT-" + std::to_string(east)).c_str(), 1);
    now = LocalTimeNow();
    clock_gettime(CLOCK_REALTIME, &after);
    const time_t shifted = before.tv_sec + east * 3600;
    gmtime_r(&shifted, &expected);
    if (before.tv_sec == after.tv_sec) break;
  }
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  ASSERT_EQ(before.tv_sec, after.tv_sec) << "the second changed on every attempt";
  EXPECT_GE(now.Hour, 13);
  EXPECT_EQ(now.Hour, expected.tm_hour);
  EXPECT_EQ(now.Minute, expected.tm_min);
  EXPECT_EQ(now.Second, expected.tm_sec);
  EXPECT_GE(now.Millisecond, before.tv_nsec / 1'000'000);
  EXPECT_LE(now.Millisecond, after.tv_nsec / 1'000'000);
  EXPECT_EQ(TimeMessage(now).substr(1, 2), std::to_string(now.Hour));
}

}  // namespace
