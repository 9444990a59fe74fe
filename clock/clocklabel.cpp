/*
 * Derives the hour-minute separator from a time format and builds the label text with it.
 * TimeSeparatorFromFormat scans the format once and collects literal text only after an hour
 * field. EffectiveSeparator narrows that result to what the label can show, and ClockLabelText
 * puts the separator between the digits.
 */
#include "clock/clocklabel.h"

#include "base/utf8.h"
#include "clock/twodigits.h"

std::optional<std::string> TimeSeparatorFromFormat(std::string_view format) {
  bool afterHour = false;
  std::string between;
  std::size_t i = 0;
  auto literal = [&](char c) {
    if (afterHour) between += c;
  };
  while (i < format.size()) {
    const char c = format[i];
    if (c == '\'') {
      if (i + 1 < format.size() && format[i + 1] == '\'') {
        literal('\'');
        i += 2;
        continue;
      }
      // Quoted text runs to the next lone quote, or to the end.
      for (++i; i < format.size(); ++i) {
        if (format[i] != '\'') {
          literal(format[i]);
        } else if (i + 1 < format.size() && format[i + 1] == '\'') {
          literal('\'');
          ++i;
        } else {
          ++i;
          break;
        }
      }
      continue;
    }
    const bool hour = c == 'h' || c == 'H';
    const bool field = hour || c == 'm' || c == 's' || c == 'z' || c == 'a' || c == 'A' || c == 't';
    if (!field) {
      literal(c);
      ++i;
      continue;
    }
    // The first field after the hour settles the result: "h:mm" reaches m with ":" collected and
    // returns it, while "h:ss" gives nullopt.
    if (afterHour) {
      if (c == 'm') return between;
      return std::nullopt;
    }
    if (hour) afterHour = true;
    // AP, ap, Ap and aP are one field; other fields repeat their letter.
    if ((c == 'a' || c == 'A') && i + 1 < format.size() &&
        (format[i + 1] == 'p' || format[i + 1] == 'P')) {
      i += 2;
    } else {
      while (i < format.size() && format[i] == c) ++i;
    }
  }
  return std::nullopt;
}

std::string EffectiveSeparator(const std::optional<std::string>& sep) {
  if (!sep) return ":";
  // Empty and nullopt must stay distinct: "HHmm" yields an empty separator, which is kept, while "
  // h " is too long and falls through to ":".
  if (sep->empty() || IsOneCodePoint(*sep)) return *sep;
  return ":";
}

std::string ClockLabelText(int hour, int minute, std::string_view sep) {
  std::string text;
  AppendTwoDigits(text, hour, 23);
  text += sep;
  AppendTwoDigits(text, minute, 59);
  return text;
}
