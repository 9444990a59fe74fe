#pragma once

#include <time.h>

#include <string>

// A local time of day: Hour 0 to 23, Minute and Second 0 to 59, Millisecond 0 to 999.
struct TLocalTime {
  int Hour, Minute, Second, Millisecond;
};

// The 8-byte message that sets a display:
//   offset 0: 0x02 (STX)
//   offset 1: hour 00 to 23, two ASCII digits (24-hour whatever the locale)
//   offset 3: minutes, two ASCII digits
//   offset 5: seconds, two ASCII digits
//   offset 7: 0x03 (ETX)
// Throws ETimeError for a field out of range, so the message is never longer.
std::string TimeMessage(int hour, int minute, int second);
// The same; the milliseconds are dropped.
std::string TimeMessage(const TLocalTime& time);

// The time of day that a broken-down local time and the nanoseconds past its second stand for.
// A leap second (tm_sec 60) shows as 59, so the message stays within its digits; the milliseconds
// are truncated. Pure: reads no clock and no time zone.
TLocalTime LocalTimeOf(const tm& local, long nanoseconds);

// LocalTimeOf the realtime clock, in the time zone in force at this call. Throws ETimeError when
// the clock cannot be read or converted.
TLocalTime LocalTimeNow();
