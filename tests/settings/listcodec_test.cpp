/*
 * Checks how a list of lines becomes the bytes of a settings value and how such bytes are read
 * back into a list. Expected values are put together by hand from a fixed head, the entries and
 * three closing zeros, so the encoder is not checked against itself. Decoding goes through a fake
 * list that counts suspensions of drawing and can refuse lines. Damaged values show the order of
 * the decoder's work: the head is checked first, then the list is cleared, then lines are added
 * until one cannot be read.
 */
#include "settings/listcodec.h"

#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "tests/settings/fakes.h"
#include "tests/settings/records.h"

namespace {

using TLines = std::vector<std::string>;

// The class name is padded with zeros to 32 bytes (15 + 17), and the two characters "03" follow,
// so the stream starts at offset 34.
const std::string kValueHead = "TListBoxStrings" + Zeros(17) + "03";
// Signature, class name with its length, an empty object name (length 0), the property path with
// its length 18, and 1 to start the list. That is 4 + 9 + 1 + 19 + 1 = 34 bytes, which puts the
// first entry at offset 68 of a value.
const std::string kStreamHead =
    "TPF0" + Bytes({8}) + "TCarrier" + Bytes({0, 18}) + "Persistent.Strings" + Bytes({1});

// A list value around raw entry bytes.
std::string ValueOf(const std::string& entries) {
  // The first zero ends the list, the other two the carrier around it.
  return kValueHead + kStreamHead + entries + Zeros(3);
}

// The length is a single byte, so this form holds at most 255 bytes.
std::string Short(const std::string& line) {
  return Bytes({6, static_cast<int>(line.size())}) + line;
}
// The four-byte length counts bytes. UTF-16 entries (type 0x12) count code units instead, so the
// cases write those out by hand.
std::string Long(int type, const std::string& bytes) {
  return Bytes({type}) + LittleEndian32(static_cast<int64_t>(bytes.size())) + bytes;
}

// The list starts with a line of its own, so that a value which was refused (line still there)
// differs from one which cleared the list and added nothing.
TLines Decoded(const std::string& value, TLines before = {"before"}) {
  TFakeStrings list(std::move(before));
  DecodeListValue(value, list);
  EXPECT_EQ(list.depth, 0) << "drawing left suspended";
  return list.lines;
}

TEST(ListCodec, OneLineMatchesTheWorkedExample) {
  const std::string expected = std::string("TListBoxStrings") + Zeros(17) + "03" + "TPF0" +
                               Bytes({0x08}) + "TCarrier" + Bytes({0x00, 0x12}) +
                               "Persistent.Strings" + Bytes({0x01, 0x06, 0x09}) + "192.0.2.1" +
                               Bytes({0, 0, 0});
  // 68 bytes of head, 2 + 9 for the entry, 3 zeros.
  ASSERT_EQ(expected.size(), 82u);
  EXPECT_EQ(EncodeListValue(TFakeStrings({"192.0.2.1"})), expected);
}

TEST(ListCodec, EmptyListIs34Bytes) {
  EXPECT_EQ(EncodeListValue(TFakeStrings()), "EMPTY" + Zeros(27) + "03");
}

struct TEntryCase {
  const char* label;
  std::string line;
  std::string entry;  // as written
  friend void PrintTo(const TEntryCase& c, std::ostream* os) { *os << c.label; }
};

class ListEntryForms : public testing::TestWithParam<TEntryCase> {};

TEST_P(ListEntryForms, WritesTheFormAndReadsTheLineBack) {
  const TEntryCase& c = GetParam();
  const std::string value = EncodeListValue(TFakeStrings({c.line}));
  EXPECT_EQ(value, ValueOf(c.entry));
  EXPECT_EQ(Decoded(value), TLines{c.line});
}

const std::string k300 = std::string(300, '7');
const std::string kZurich = "Z\xC3\xBCrich";  // 7 UTF-8 bytes

// ASCII of up to 255 bytes takes the short form and longer ASCII type 0x0C; text with any other
// character takes type 0x14 however short it is. The length of 300 is 0x012C, stored low byte
// first as 2C 01 00 00.
INSTANTIATE_TEST_SUITE_P(
    Table, ListEntryForms,
    testing::Values(
        TEntryCase{"EmptyLine", "", Bytes({6, 0})},
        TEntryCase{"Address", "192.0.2.1", Short("192.0.2.1")},
        TEntryCase{"BlanksAndControls", " a\tb ", Short(" a\tb ")},
        TEntryCase{"Ascii255", std::string(255, 'a'), Short(std::string(255, 'a'))},
        TEntryCase{"Ascii256", std::string(256, 'a'), Long(0x0C, std::string(256, 'a'))},
        TEntryCase{"Ascii300", k300, Bytes({0x0C, 0x2C, 0x01, 0, 0}) + k300},
        TEntryCase{"NonAscii", kZurich, Bytes({0x14, 7, 0, 0, 0}) + kZurich},
        TEntryCase{"Euro", "\xE2\x82\xAC", Long(0x14, "\xE2\x82\xAC")},
        TEntryCase{"AstralPlane", "\xF0\x9D\x84\x9E", Long(0x14, "\xF0\x9D\x84\x9E")},
        TEntryCase{"LongNonAscii", std::string(150, 'x') + "\xC3\xA9" + std::string(150, 'y'),
                   Long(0x14, std::string(150, 'x') + "\xC3\xA9" + std::string(150, 'y'))}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ListCodec, SeveralLinesKeepTheirOrder) {
  const TLines lines = {"127.0.0.2", "", "display-3.local", kZurich, k300};
  EXPECT_EQ(Decoded(EncodeListValue(TFakeStrings(lines))), lines);
}

struct TReadCase {
  const char* label;
  std::string entries;
  TLines expected;
  friend void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.label; }
};

class ListEntryReading : public testing::TestWithParam<TReadCase> {};

TEST_P(ListEntryReading, ReadsEveryEntryType) {
  EXPECT_EQ(Decoded(ValueOf(GetParam().entries)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListEntryReading,
    testing::Values(
        TReadCase{"ShortCp1252", Short("caf\xE9"), {"caf\xC3\xA9"}},
        TReadCase{"ShortCp1252Controls", Short("\x80\x81"), {"\xE2\x82\xAC\xC2\x81"}},
        TReadCase{"LongCp1252", Long(0x0C, "\x93quoted\x94"), {"\xE2\x80\x9Cquoted\xE2\x80\x9D"}},
        TReadCase{"Utf8", Long(0x14, kZurich), {kZurich}},
        TReadCase{"Utf8Damaged", Long(0x14, "a\xFF"), {"a\xEF\xBF\xBD"}},
        TReadCase{"Utf16", Bytes({0x12, 2, 0, 0, 0, 'Z', 0, 0xFC, 0}), {kZurich.substr(0, 3)}},
        TReadCase{"Utf16Surrogates",
                  Bytes({0x12, 3, 0, 0, 0, 0x34, 0xD8, 0x1E, 0xDD, 0x00, 0xD8}),
                  {"\xF0\x9D\x84\x9E\xEF\xBF\xBD"}},
        TReadCase{
            "Mixed",
            Short("a") + Long(0x0C, "b") + Long(0x14, "c") + Bytes({0x12, 1, 0, 0, 0, 'd', 0}),
            {"a", "b", "c", "d"}},
        TReadCase{"NoEntries", "", {}}),
    [](const auto& info) { return std::string(info.param.label); });

struct TFaultCase {
  const char* label;
  std::string value;
  TLines expected;  // the list started as {"before"}
  friend void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.label; }
};

class ListValueFaults : public testing::TestWithParam<TFaultCase> {};

TEST_P(ListValueFaults, StopQuietlyWhereTheyLie) {
  EXPECT_EQ(Decoded(GetParam().value), GetParam().expected);
}

// The cases cut and patch this value by offset: 32 is the tag, 34 the signature, 38 the length of
// the carrier's class name, 67 the list start, 68 the first entry (7 bytes) and 75 the second (8
// bytes).
const std::string kTwoLines = ValueOf(Short("first") + Short("second"));
const std::string kUnchanged = "before";

// The list start at offset 67 is the turning point: a fault up to there leaves the old lines, one
// behind it finds them cleared and keeps the entries read so far. A cut at 68 + 7 + 4 leaves two
// letters of "second", and that part of a line is dropped. The list's class name must match in
// case, the property path need not. In NegativeUtf16Count, doubling the count to get bytes would
// overflow 32 bits to 0, so the sign has to be checked before.
INSTANTIATE_TEST_SUITE_P(
    Table, ListValueFaults,
    testing::Values(
        TFaultCase{"EmptyClearsTheList", "EMPTY" + Zeros(27) + "03", {}},
        TFaultCase{"EmptyNeedsNothingAfterIt", "EMPTY", {}},
        TFaultCase{"OtherClassName", "TStringList" + Zeros(21) + "03", {kUnchanged}},
        TFaultCase{"ClassNameInOtherCase", "tlistboxstrings" + kTwoLines.substr(15), {kUnchanged}},
        TFaultCase{"EmptyClassName", Zeros(34) + kStreamHead, {kUnchanged}},
        TFaultCase{"NothingAtAll", "", {kUnchanged}},
        TFaultCase{"Tag04", kTwoLines.substr(0, 32) + "04" + kTwoLines.substr(34), {kUnchanged}},
        TFaultCase{"TagMissing", kTwoLines.substr(0, 33), {kUnchanged}},
        TFaultCase{"SignatureDamaged", kValueHead + "TPF1" + kTwoLines.substr(38), {kUnchanged}},
        TFaultCase{"CutInClassName", kTwoLines.substr(0, 42), {kUnchanged}},
        TFaultCase{"FlagsByteBeforeClassName",
                   kValueHead + "TPF0" + Bytes({0xF0}) + kTwoLines.substr(38),
                   {kUnchanged}},
        TFaultCase{"OtherProperty",
                   kValueHead + "TPF0" + Bytes({8}) + "TCarrier" + Bytes({0, 17}) +
                       "Persistent.String" + Bytes({1}) + Short("x") + Zeros(3),
                   {kUnchanged}},
        TFaultCase{"NoListStart",
                   kTwoLines.substr(0, 67) + Bytes({2}) + kTwoLines.substr(68),
                   {kUnchanged}},
        TFaultCase{"CutBeforeListStart", kTwoLines.substr(0, 67), {kUnchanged}},
        TFaultCase{"CutRightAfterListStart", kTwoLines.substr(0, 68), {}},
        TFaultCase{"CutInsideSecondEntry", kTwoLines.substr(0, 68 + 7 + 4), {"first"}},
        TFaultCase{"CutAfterSecondEntry", kTwoLines.substr(0, 68 + 7 + 8), {"first", "second"}},
        TFaultCase{"UnknownEntryType", ValueOf(Short("first") + Bytes({0x07, 1, 'x'})), {"first"}},
        TFaultCase{"NegativeLength",
                   ValueOf(Short("first") + Bytes({0x0C, 0xFF, 0xFF, 0xFF, 0xFF})),
                   {"first"}},
        TFaultCase{"NegativeUtf16Count",
                   ValueOf(Short("first") + Bytes({0x12, 0, 0, 0, 0x80})),
                   {"first"}},
        TFaultCase{"Utf8LengthBeyondTheEnd",
                   ValueOf(Short("first") + Bytes({0x14, 100, 0, 0, 0}) + "ab"),
                   {"first"}},
        TFaultCase{
            "CarrierEndMissing", kTwoLines.substr(0, kTwoLines.size() - 2), {"first", "second"}},
        TFaultCase{"BytesAfterTheStream", kTwoLines + "trailing", {"first", "second"}},
        TFaultCase{"PropertyPathInOtherCase",
                   kValueHead + "TPF0" + Bytes({8}) + "TCarrier" + Bytes({0, 18}) +
                       "PERSISTENT.strings" + Bytes({1}) + Short("x") + Zeros(3),
                   {"x"}},
        TFaultCase{"ObjectNamePassedOver",
                   kValueHead + "TPF0" + Bytes({8}) + "TCarrier" + Bytes({3}) + "Obj" +
                       Bytes({18}) + "Persistent.Strings" + Bytes({1}) + Short("x") + Zeros(3),
                   {"x"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ListCodec, DrawingIsSuspendedOnceAndResumedAfterAFault) {
  TFakeStrings list({"before"});
  // 70 bytes end after the type and length of the first entry, so the fault comes when the list is
  // already cleared.
  DecodeListValue(kTwoLines.substr(0, 70), list);
  EXPECT_EQ(list.begins, 1);
  EXPECT_EQ(list.depth, 0);
  EXPECT_EQ(list.lines, TLines{});
}

TEST(ListCodec, ARefusedLineEndsTheDecodingQuietly) {
  TFakeStrings list;
  // The fake throws EOutOfResources on the second Append; the decoder swallows it and keeps the
  // first line.
  list.capacity = 1;
  DecodeListValue(kTwoLines, list);
  EXPECT_EQ(list.lines, TLines{"first"});
  EXPECT_EQ(list.depth, 0);
}

// A list that runs out of memory while cleared.
class TFailingStrings : public TFakeStrings {
 public:
  void Clear() override { throw std::bad_alloc(); }
};

TEST(ListCodec, LackOfMemoryPassesThroughWithDrawingResumed) {
  TFailingStrings list;
  // Unlike a refused line, std::bad_alloc reaches the caller. The suspension must be undone on
  // that way out too, or the list would stay frozen.
  EXPECT_THROW(DecodeListValue(kTwoLines, list), std::bad_alloc);
  EXPECT_EQ(list.depth, 0);
}

}  // namespace
