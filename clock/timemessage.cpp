/*
 * Builds the display message from a time of day; LocalTimeNow reads the clock, and LocalTimeOf
 * fits the seconds and milliseconds to the ranges of TLocalTime.
 */
#include "clock/timemessage.h"

#include <time.h>

#include <algorithm>

#include "clock/twodigits.h"

std::string TimeMessage(int hour, int minute, int second) {
  std::string message(1, '\x02');
  AppendTwoDigits(message, hour, 23);
  AppendTwoDigits(message, minute, 59);
  AppendTwoDigits(message, second, 59);
  message += '\x03';
  return message;
}

std::string TimeMessage(const TLocalTime& time) {
  return TimeMessage(time.Hour, time.Minute, time.Second);
}

TLocalTime LocalTimeOf(const tm& local, long nanoseconds) {
  // Truncation keeps the milliseconds in range: 999,999,999 ns gives 999, where rounding would
  // give 1000.
  return {local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
          static_cast<int>(nanoseconds / 1'000'000)};
}

TLocalTime LocalTimeNow() {
  timespec now{};
  tm local{};
  // tzset each time, so a time zone changed while the program runs is seen at once.
  tzset();
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr)
    throw ETimeError("Cannot read the local time.");
  return LocalTimeOf(local, now.tv_nsec);
}
