#pragma once

#include <string>

#include "clock/etimeerror.h"

// Appends value, 0 to most, as two decimal digits; a value out of range throws ETimeError.
inline void AppendTwoDigits(std::string& out, int value, int most) {
  if (value < 0 || value > most) throw ETimeError("Invalid time of day.");
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}
