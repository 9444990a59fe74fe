/*
 * Checks three conversions that end in well-formed UTF-8: from code page 1252, from UTF-16 with
 * the low byte first, and the repair of damaged UTF-8. The tables share one row type and spell the
 * bytes out as escapes, so the source file's encoding plays no part. Input that can't be decoded
 * is expected to turn into U+FFFD and not to be dropped. RepairUtf8 also serves as the validity
 * check for the code page conversion.
 */
#include "settings/textcodec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace {

struct TConversionCase {
  const char* label;
  std::string input;
  std::string expected;
  friend void PrintTo(const TConversionCase& c, std::ostream* os) { *os << c.label; }
};

class Cp1252 : public testing::TestWithParam<TConversionCase> {};
TEST_P(Cp1252, ConvertsToUtf8) {
  EXPECT_EQ(Cp1252ToUtf8(GetParam().input), GetParam().expected);
}
// Bytes 0x81 and 0x9D have no character in the code page and become the control character of the
// same number, so 0x81 gives U+0081, written C2 81. From 0xA0 on, byte and code point are equal:
// 0xE9 gives U+00E9, written C3 A9.
INSTANTIATE_TEST_SUITE_P(Table, Cp1252,
                         testing::Values(TConversionCase{"Ascii", "192.0.2.1", "192.0.2.1"},
                                         TConversionCase{"Euro", "\x80", "\xE2\x82\xAC"},
                                         TConversionCase{"LowQuote", "\x82", "\xE2\x80\x9A"},
                                         TConversionCase{"Ellipsis", "\x85", "\xE2\x80\xA6"},
                                         TConversionCase{"SCaron", "\x8A", "\xC5\xA0"},
                                         TConversionCase{"TradeMark", "\x99", "\xE2\x84\xA2"},
                                         TConversionCase{"YDiaeresis", "\x9F", "\xC5\xB8"},
                                         TConversionCase{"Undefined81", "\x81", "\xC2\x81"},
                                         TConversionCase{"Undefined9D", "\x9D", "\xC2\x9D"},
                                         TConversionCase{"NoBreakSpace", "\xA0", "\xC2\xA0"},
                                         TConversionCase{"EAcute", "caf\xE9", "caf\xC3\xA9"},
                                         TConversionCase{"YAcuteLast", "\xFF", "\xC3\xBF"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Repair leaves well-formed text alone, so an unchanged result shows that the output is valid. The
// set reaches 256 entries only if no two bytes give the same character.
TEST(Cp1252, EveryByteGivesOneDistinctValidCharacter) {
  std::set<std::string> seen;
  // An int, because a char could not count up to 256.
  for (int b = 0; b < 256; ++b) {
    const std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
    EXPECT_EQ(RepairUtf8(utf8), utf8) << b;
    seen.insert(utf8);
  }
  EXPECT_EQ(seen.size(), 256u);
}

class Utf8Repair : public testing::TestWithParam<TConversionCase> {};
TEST_P(Utf8Repair, ReplacesEachIllFormedPart) {
  EXPECT_EQ(RepairUtf8(GetParam().input), GetParam().expected);
}
const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD
// The number of marks depends on how far a sequence was valid. E2 82 is a good beginning that
// breaks off, so it gives one mark. ED A0 80 would be a surrogate: ED may not be followed by A0,
// so the three bytes are replaced one by one. F4 90 80 80 lies above U+10FFFF and gives four marks
// in the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Repair,
    testing::Values(TConversionCase{"TwoBytes", "Z\xC3\xBCrich", "Z\xC3\xBCrich"},
                    TConversionCase{"ThreeBytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
                    TConversionCase{"FourBytes", "\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},
                    TConversionCase{"Nul", std::string("a\0b", 3), std::string("a\0b", 3)},
                    TConversionCase{"StrayContinuation", "a\x80z", "a" + kBad + "z"},
                    TConversionCase{"CutAtEnd", "a\xC3", "a" + kBad},
                    TConversionCase{"CutBeforeAscii", "\xE2\x82z", kBad + "z"},
                    TConversionCase{"Overlong", "\xC0\xAF", kBad + kBad},
                    TConversionCase{"OverlongThree", "\xE0\x80\xAF", kBad + kBad + kBad},
                    TConversionCase{"Surrogate", "\xED\xA0\x80", kBad + kBad + kBad},
                    TConversionCase{"AboveMax", "\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},
                    TConversionCase{"InvalidLead", "\xFF", kBad}),
    [](const auto& info) { return std::string(info.param.label); });

// Writes 16 bit units low byte first, whatever the machine's own order: 0x20AC becomes AC 20.
std::string Units(std::initializer_list<unsigned> units) {
  std::string out;
  for (unsigned u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

class Utf16 : public testing::TestWithParam<TConversionCase> {};
TEST_P(Utf16, ConvertsToUtf8) {
  EXPECT_EQ(Utf16LeToUtf8(GetParam().input), GetParam().expected);
}
// D834 and DD1E combine as 0x10000 + 0x34 * 0x400 + 0x11E = U+1D11E. A half without its partner
// gives one mark and the unit behind it is still decoded, so D800 followed by A keeps the A. In
// the swapped pair neither half has a partner, hence two marks.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16,
    testing::Values(TConversionCase{"Ascii", Units({'1', '.', '2'}), "1.2"},
                    TConversionCase{"Latin", Units({'Z', 0xFC}), "Z\xC3\xBC"},
                    TConversionCase{"Euro", Units({0x20AC}), "\xE2\x82\xAC"},
                    TConversionCase{"Pair", Units({0xD834, 0xDD1E}), "\xF0\x9D\x84\x9E"},
                    TConversionCase{"LoneHigh", Units({0xD800, 'A'}), kBad + "A"},
                    TConversionCase{"LoneHighAtEnd", Units({'A', 0xDBFF}), "A" + kBad},
                    TConversionCase{"LoneLow", Units({0xDC00, 'A'}), kBad + "A"},
                    TConversionCase{"SwappedPair", Units({0xDD1E, 0xD834}), kBad + kBad}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
