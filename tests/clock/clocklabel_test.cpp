/*
 * Checks the way from a locale's time format to the text on the clock label.
 * TimeSeparatorFromFormat takes the text between hour and minute, or nullopt when the format
 * cannot be read; EffectiveSeparator reduces that to something usable, and ClockLabelText puts it
 * between the two numbers. The first table runs all three in a row, while the later ones test the
 * last two steps alone.
 */
#include "clock/clocklabel.h"

#include <gtest/gtest.h>

#include "clock/etimeerror.h"

namespace {

using std::nullopt;
using OptText = std::optional<std::string>;

struct TFormatCase {
  const char* Format;
  OptText Separator;
  const char* Label;  // the clock label at 14:05 with that format
};

// GoogleTest finds this overload by the argument's type and uses it to show the case in its
// output.
void PrintTo(const TFormatCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.Format);
}

class SeparatorFromFormat : public ::testing::TestWithParam<TFormatCase> {};

// The separator found and the one shown can differ. "HH 'h' mm" yields " h ", which is three
// characters, so the label falls back to 14:05; "HH'h'mm" yields a single "h" and gives 14h05.
TEST_P(SeparatorFromFormat, TakesTextBetweenHourAndMinute) {
  const TFormatCase& c = GetParam();
  const OptText sep = TimeSeparatorFromFormat(c.Format);
  EXPECT_EQ(sep, c.Separator);
  EXPECT_EQ(ClockLabelText(14, 5, EffectiveSeparator(sep)), c.Label);
}

// An empty separator is a result, not a failure: "HHmm" gives "" and the label 1405, while "HH"
// gives nullopt and a colon. Two quotes in a row stand for one literal quote. In the label with a
// multibyte separator the literal is split before "05", because a hex escape would otherwise take
// those digits in.
INSTANTIATE_TEST_SUITE_P(
    Table, SeparatorFromFormat,
    ::testing::Values(
        TFormatCase{"HH:mm", ":", "14:05"}, TFormatCase{"H.mm", ".", "14.05"},
        TFormatCase{"h:mm AP", ":", "14:05"}, TFormatCase{"AP h:mm", ":", "14:05"},
        TFormatCase{"HH:mm:ss", ":", "14:05"}, TFormatCase{"HH 'h' mm", " h ", "14:05"},
        TFormatCase{"HH'h'mm", "h", "14h05"}, TFormatCase{"HHmm", "", "1405"},
        TFormatCase{"HH''mm", "'", "14'05"}, TFormatCase{"H 'o''clock' mm", " o'clock ", "14:05"},
        TFormatCase{"H\xe6\x99\x82mm\xe5\x88\x86", "\xe6\x99\x82",
                    "14\xe6\x99\x82"
                    "05"},
        // Unreadable: no hour, no minute after it, a field or all quoted.
        TFormatCase{"", nullopt, "14:05"}, TFormatCase{"mm:ss", nullopt, "14:05"},
        TFormatCase{"HH", nullopt, "14:05"}, TFormatCase{"HH:ss", nullopt, "14:05"},
        TFormatCase{"h AP mm", nullopt, "14:05"}, TFormatCase{"'HH:mm'", nullopt, "14:05"},
        TFormatCase{"HH 'h mm", nullopt, "14:05"}));

struct TSeparatorCase {
  OptText Locale;
  const char* Used;
};

void PrintTo(const TSeparatorCase& c, std::ostream* os) {
  *os << (c.Locale ? testing::PrintToString(*c.Locale) : "unreadable");
}

class EffectiveSeparatorTable : public ::testing::TestWithParam<TSeparatorCase> {};

// An empty separator is kept as it is. Anything longer than one code point becomes a colon, and so
// does nullopt or malformed UTF-8. Length is counted in code points, so one character of four
// bytes passes, but two of three bytes each do not.
TEST_P(EffectiveSeparatorTable, OneCharacterOrColon) {
  EXPECT_EQ(EffectiveSeparator(GetParam().Locale), GetParam().Used);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EffectiveSeparatorTable,
    ::testing::Values(TSeparatorCase{":", ":"}, TSeparatorCase{".", "."}, TSeparatorCase{"", ""},
                      TSeparatorCase{" ", " "}, TSeparatorCase{"::", ":"},
                      TSeparatorCase{" h ", ":"}, TSeparatorCase{nullopt, ":"},
                      // One code point in UTF-8, of two, three and four bytes.
                      TSeparatorCase{"\xc3\xa9", "\xc3\xa9"},
                      TSeparatorCase{"\xe6\x99\x82", "\xe6\x99\x82"},
                      TSeparatorCase{"\xf0\x9f\x95\x90", "\xf0\x9f\x95\x90"},
                      TSeparatorCase{"\xe6\x99\x82\xe5\x88\x86", ":"},
                      // Not a character: cut short, stray, overlong, surrogate, past U+10FFFF.
                      TSeparatorCase{"\xe6\x99", ":"}, TSeparatorCase{"\x80", ":"},
                      TSeparatorCase{"\xff", ":"}, TSeparatorCase{"\xc0\xba", ":"},
                      TSeparatorCase{"\xed\xa0\x80", ":"},
                      TSeparatorCase{"\xf4\x90\x80\x80", ":"}));

struct TLabelCase {
  int Hour, Minute;
  const char* Separator;
  const char* Label;
};

void PrintTo(const TLabelCase& c, std::ostream* os) {
  *os << c.Hour << "_" << c.Minute << "_" << testing::PrintToString(c.Separator);
}

class ClockLabelTable : public ::testing::TestWithParam<TLabelCase> {};

// Both fields are padded with a zero, so 0 and 7 give 00:07. The hour stays on the 24-hour scale.
TEST_P(ClockLabelTable, TwoDigitsEach) {
  const TLabelCase& c = GetParam();
  EXPECT_EQ(ClockLabelText(c.Hour, c.Minute, c.Separator), c.Label);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClockLabelTable,
    ::testing::Values(TLabelCase{.Hour = 14, .Minute = 5, .Separator = ":", .Label = "14:05"},
                      TLabelCase{.Hour = 14, .Minute = 5, .Separator = ".", .Label = "14.05"},
                      TLabelCase{.Hour = 14, .Minute = 5, .Separator = "", .Label = "1405"},
                      TLabelCase{.Hour = 0, .Minute = 0, .Separator = ":", .Label = "00:00"},
                      TLabelCase{.Hour = 0, .Minute = 7, .Separator = ":", .Label = "00:07"},
                      TLabelCase{.Hour = 13, .Minute = 0, .Separator = ":", .Label = "13:00"},
                      TLabelCase{.Hour = 23, .Minute = 59, .Separator = ":", .Label = "23:59"}));

// These lie just outside the ranges 0 to 23 and 0 to 59; the table above covers 00:00 and 23:59 as
// valid ends.
TEST(ClockLabel, FieldOutOfRangeThrows) {
  EXPECT_THROW(ClockLabelText(24, 0, ":"), ETimeError);
  EXPECT_THROW(ClockLabelText(-1, 0, ":"), ETimeError);
  EXPECT_THROW(ClockLabelText(0, 60, ":"), ETimeError);
}

}  // namespace
