/*
 * Checks a store of named values filed under key paths, from the exact bytes it saves to the way
 * names and paths are matched. A test builds its own TRegFile, sets a key path where one matters,
 * writes text or binary values and reads them back. Order counts, because writes, lookups and
 * deletes use the path that was set last. Small helpers turn the padded character fields of a
 * stored record into strings, so tests can see what was kept and not just what a lookup returns.
 * Path clean-up and name matching run as tables, one labelled row per rule.
 */
#include "settings/regfile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/settings/records.h"

namespace {

// Building the string from a bare pointer stops at the first zero byte, so the padding behind a
// short name drops out. This relies on the field holding a terminator, which a name cut at 23
// characters leaves room for in its 24 bytes.
std::string Name(const TRegValue& value) {
  return std::string(value.ValueName.data());
}
std::string Key(const TRegValue& value) {
  return std::string(value.KeyPath.data());
}

// Collects the names in index order, which lets a test compare the order of the records as well as
// their presence.
std::vector<std::string> Names(const TRegFile& store) {
  std::vector<std::string> names;
  for (int i = 0; i < store.Count(); ++i) names.push_back(Name(store.Value(i)));
  return names;
}

// With no records the file still has its opening and closing block, each 2 + 14 = 16 bytes long.
TEST(RegFileLayout, EmptyStoreIs32Bytes) {
  TRegFile store;
  EXPECT_EQ(store.SaveToBytes(), "03" + Zeros(14) + "03" + Zeros(14));
}

// The parts add up to 106 bytes: 4 for the mark, 17 + 7 = 24 for the name, 16 + 48 = 64 for the
// key path, 5 for the byte 1 and the data length, 4 for the second mark and 5 for the data. The
// length 5 is stored low byte first and counts the zero behind "True".
TEST(RegFileLayout, TextRecordMatchesTheWorkedExample) {
  TRegFile store;
  store.SetKeyPath("Software\\Vellimo");  // 16 characters
  store.WriteString("CheckBox1_Checked", "True");
  const std::string record = "||++" + std::string("CheckBox1_Checked") + Zeros(7) +
                             "Software\\Vellimo" + Zeros(48) + Bytes({1, 5, 0, 0, 0}) + "||->" +
                             Bytes({0x54, 0x72, 0x75, 0x65, 0x00});
  // Checks the hand-built bytes first, so that a miscounted padding stops the test here and not as
  // a puzzling difference in the saved file.
  ASSERT_EQ(record.size(), 106u);
  EXPECT_EQ(store.SaveToBytes(), FileHeader() + record + FileHeader());
}

// A size of zero allows a null data pointer. The record is then the 4 + 24 + 64 + 5 + 4 = 101
// bytes around the data. The value exists although its size is 0, so a caller can't tell an empty
// value from a missing one by size alone.
TEST(RegFileLayout, BinaryRecordOfSizeZeroIs101Bytes) {
  TRegFile store;
  store.WriteBinaryData("Nothing", nullptr, 0);
  EXPECT_EQ(store.SaveToBytes().size(), 32u + 101u);
  EXPECT_TRUE(store.ValueExists("Nothing"));
  EXPECT_EQ(store.GetDataSize("Nothing"), 0);
  // Filled beforehand, so that a single byte written by the read would show.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(store.ReadBinaryData("Nothing", buffer, 4), 0);
  EXPECT_EQ(std::string(buffer, 4), "xxxx");
}

// One row of the path table. GoogleTest finds PrintTo through the argument's type and prints the
// label in place of a dump of the struct's bytes.
struct TKeyPathCase {
  const char* label;
  std::string input;
  std::string expected;
  friend void PrintTo(const TKeyPathCase& c, std::ostream* os) { *os << c.label; }
};

class KeyPathNormalisation : public testing::TestWithParam<TKeyPathCase> {};

TEST_P(KeyPathNormalisation, SetKeyPathNormalises) {
  TRegFile store;
  store.SetKeyPath(GetParam().input);
  EXPECT_EQ(store.KeyPath(), GetParam().expected);
  // Values take the normalised form and are found under it.
  store.WriteString("V", "x");
  EXPECT_EQ(Key(store.Value(0)), GetParam().expected);
}

// The rows fix the order of the steps. A backslash before 64 letters is dropped first, which
// leaves 64 and then 63 after the cut; cutting first would leave 62. Trailing backslashes also go
// before the cut, so 62 letters and "\yyy" end in the backslash that is character 63. The last row
// passes a length of 5, because a plain literal would end at its zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyPathNormalisation,
    testing::Values(TKeyPathCase{"Empty", "", ""}, TKeyPathCase{"OneBackslash", "\\", ""},
                    TKeyPathCase{"TwoBackslashes", "\\\\", ""},
                    TKeyPathCase{"RunsCollapse", "\\\\A\\\\\\B\\", "A\\B"},
                    TKeyPathCase{"PlainPathUnchanged", "Form1\\Persist1", "Form1\\Persist1"},
                    TKeyPathCase{"SlashesBlanksCaseKept", "/a b/\\C d/", "/a b/\\C d/"},
                    TKeyPathCase{"OnlyOneTrailingBackslashGoes", "A\\\\\\\\", "A"},
                    TKeyPathCase{"LongCutTo63", std::string(70, 'x'), std::string(63, 'x')},
                    TKeyPathCase{"CutLastKeepsBackslash", std::string(62, 'x') + "\\yyy",
                                 std::string(62, 'x') + "\\"},
                    TKeyPathCase{"LeadingGoesBeforeCut", "\\" + std::string(64, 'x'),
                                 std::string(63, 'x')},
                    TKeyPathCase{"NulEndsText", std::string("A\\B\0C", 5), "A\\B"}),
    [](const auto& info) { return std::string(info.param.label); });

// Lookups cut the asked name just as writes do, which is why the full 30 characters find the
// value. The 22 character prefix must fail, since the whole stored name is compared and not just
// its beginning.
TEST(RegFileNames, NamesAreCutAt23Characters) {
  TRegFile store;
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
  store.WriteString(thirty, "first");
  EXPECT_EQ(Name(store.Value(0)), thirty.substr(0, 23));
  EXPECT_TRUE(store.ValueExists(thirty.substr(0, 23)));
  EXPECT_TRUE(store.ValueExists(thirty));
  EXPECT_FALSE(store.ValueExists(thirty.substr(0, 22)));
  // Another name with the same first 23 characters is the same value.
  store.WriteString(thirty.substr(0, 23) + "zzzz", "second");
  EXPECT_EQ(store.Count(), 1);
  EXPECT_EQ(store.ReadString(thirty), "second");
}

// The written pair is stored first, then the asked pair is looked up in the same store.
struct TLookupCase {
  const char* label;
  std::string written_name;
  std::string written_key;
  std::string asked_name;
  std::string asked_key;
  bool found;
  friend void PrintTo(const TLookupCase& c, std::ostream* os) { *os << c.label; }
};

class RegFileLookup : public testing::TestWithParam<TLookupCase> {};

// Switching the path between write and lookup makes both halves of the address count. ReadString
// gives an empty string for a missing value, so the expected text follows from found.
TEST_P(RegFileLookup, ComparesIgnoringAsciiCaseOnly) {
  const TLookupCase& c = GetParam();
  TRegFile store;
  store.SetKeyPath(c.written_key);
  store.WriteString(c.written_name, "v");
  store.SetKeyPath(c.asked_key);
  EXPECT_EQ(store.ValueExists(c.asked_name), c.found);
  EXPECT_EQ(store.ReadString(c.asked_name), c.found ? "v" : "");
}

// Only the letters A to Z are folded. The accented letter is C3 A9 in small and C3 89 in capital
// form, and these bytes differ, so the names differ; with C3 A9 on both sides "caf" and "CAF"
// match. The prefix rows run both ways, to catch a comparison that stops at the end of the shorter
// text.
INSTANTIATE_TEST_SUITE_P(Table, RegFileLookup,
                         testing::Values(TLookupCase{.label = "Same",
                                                     .written_name = "CheckBox1_Checked",
                                                     .written_key = "Form1\\Persist1",
                                                     .asked_name = "CheckBox1_Checked",
                                                     .asked_key = "Form1\\Persist1",
                                                     .found = true},
                                         TLookupCase{.label = "NameInCapitals",
                                                     .written_name = "checkbox1_checked",
                                                     .written_key = "Form1\\Persist1",
                                                     .asked_name = "CHECKBOX1_CHECKED",
                                                     .asked_key = "Form1\\Persist1",
                                                     .found = true},
                                         TLookupCase{.label = "KeyInCapitals",
                                                     .written_name = "V",
                                                     .written_key = "form1\\persist1",
                                                     .asked_name = "V",
                                                     .asked_key = "FORM1\\PERSIST1",
                                                     .found = true},
                                         TLookupCase{.label = "DiacriticsDiffer",
                                                     .written_name = "caf\xC3\xA9",
                                                     .written_key = "K",
                                                     .asked_name = "CAF\xC3\x89",
                                                     .asked_key = "K",
                                                     .found = false},
                                         TLookupCase{.label = "SameDiacritics",
                                                     .written_name = "caf\xC3\xA9",
                                                     .written_key = "K",
                                                     .asked_name = "CAF\xC3\xA9",
                                                     .asked_key = "K",
                                                     .found = true},
                                         TLookupCase{.label = "ShorterAskedName",
                                                     .written_name = "CheckBox1",
                                                     .written_key = "K",
                                                     .asked_name = "Check",
                                                     .asked_key = "K",
                                                     .found = false},
                                         TLookupCase{.label = "LongerAskedName",
                                                     .written_name = "Check",
                                                     .written_key = "K",
                                                     .asked_name = "CheckBox1",
                                                     .asked_key = "K",
                                                     .found = false},
                                         TLookupCase{.label = "OtherKeyPath",
                                                     .written_name = "V",
                                                     .written_key = "Form1\\Persist1",
                                                     .asked_name = "V",
                                                     .asked_key = "Form1\\Persist2",
                                                     .found = false},
                                         TLookupCase{.label = "KeyPathPrefix",
                                                     .written_name = "V",
                                                     .written_key = "Form1\\Persist1",
                                                     .asked_name = "V",
                                                     .asked_key = "Form1",
                                                     .found = false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A write that matches an existing name replaces the stored spelling along with the data, and the
// count stays at one.
TEST(RegFileValues, StoredNameTakesTheCaseOfTheLatestWrite) {
  TRegFile store;
  store.WriteString("value", "1");
  store.WriteString("VALUE", "2");
  ASSERT_EQ(store.Count(), 1);
  EXPECT_EQ(Name(store.Value(0)), "VALUE");
  EXPECT_EQ(store.ReadString("Value"), "2");
}

// A and B are written, then A again, which leaves B, A. The two values differ in type, so the
// order is one sequence shared by text and binary records.
TEST(RegFileValues, RewrittenValueMovesToTheEnd) {
  TRegFile store;
  store.WriteString("A", "1");
  store.WriteBinaryData("B", "b", 1);
  store.WriteString("A", "2");
  EXPECT_EQ(Names(store), (std::vector<std::string>{"B", "A"}));
}

TEST(RegFileValues, TextRecords) {
  TRegFile store;
  store.WriteString("T", "True");
  // Four characters and the terminating zero; by the same count the empty text has size 1.
  EXPECT_EQ(store.GetDataSize("T"), 5);
  store.WriteString("E", "");
  EXPECT_EQ(store.GetDataSize("E"), 1);
  EXPECT_TRUE(store.ValueExists("E"));
  EXPECT_EQ(store.ReadString("E"), "");
  // The size counts all 5 characters plus the terminator, giving 6, but what follows the inner
  // zero is stored as zeros: a, b and four zero bytes. Reading back therefore ends at "ab".
  store.WriteString("N", std::string("ab\0cd", 5));
  EXPECT_EQ(store.GetDataSize("N"), 6);
  EXPECT_EQ(std::string(store.Value(2).Data.begin(), store.Value(2).Data.end()),
            std::string("ab\0\0\0\0", 6));
  EXPECT_EQ(store.ReadString("N"), "ab");
}

// Reading a value as the other type acts as if it were missing: an empty string, or 0 with the
// buffer untouched. GetDataSize answers for both types.
TEST(RegFileValues, TypesAreKeptApart) {
  TRegFile store;
  store.WriteBinaryData("Bin", "xyz", 3);
  store.WriteString("Text", "True");
  EXPECT_EQ(store.ReadString("Bin"), "");
  char buffer[8] = "-------";
  EXPECT_EQ(store.ReadBinaryData("Text", buffer, 8), 0);
  EXPECT_EQ(std::string(buffer), "-------");
  EXPECT_EQ(store.GetDataSize("Text"), 5);
}

// The result is the stored size, 6, and not the number of bytes copied, so a caller can notice
// that its buffer was too small. A buffer size of zero or less copies nothing.
TEST(RegFileValues, ReadBinaryDataCopiesAtMostTheBuffer) {
  TRegFile store;
  store.WriteBinaryData("Bin", "abcdef", 6);
  char buffer[8] = "-------";
  EXPECT_EQ(store.ReadBinaryData("Bin", buffer, 4), 6);
  EXPECT_EQ(std::string(buffer), "abcd---");
  EXPECT_EQ(store.ReadBinaryData("Bin", buffer, 0), 6);
  EXPECT_EQ(store.ReadBinaryData("Bin", buffer, -1), 6);
  EXPECT_EQ(std::string(buffer), "abcd---");
  EXPECT_EQ(store.ReadBinaryData("Bin", buffer, 8), 6);
  // Six bytes land in a buffer of eight and no terminator is added, so the dash at index 6
  // survives.
  EXPECT_EQ(std::string(buffer, 7), "abcdef-");
  EXPECT_EQ(store.ReadBinaryData("Missing", buffer, 8), 0);
}

TEST(RegFileValues, MissingValuesAreNoFailure) {
  TRegFile store;
  EXPECT_FALSE(store.ValueExists("X"));
  EXPECT_EQ(store.ReadString("X"), "");
  EXPECT_EQ(store.GetDataSize("X"), 0);
  EXPECT_FALSE(store.DeleteValue("X"));
}

// The same name under two paths makes two values, and a delete removes just the one under the
// current path.
TEST(RegFileValues, KeyPathsScopeLookupsAndDeletes) {
  TRegFile store;
  store.SetKeyPath("One");
  store.WriteString("V", "1");
  store.SetKeyPath("Two");
  store.WriteString("V", "2");
  EXPECT_EQ(store.Count(), 2);
  EXPECT_EQ(store.ReadString("V"), "2");
  EXPECT_TRUE(store.DeleteValue("V"));
  EXPECT_FALSE(store.ValueExists("V"));
  // Normalises to "One", so it reaches the value written under the plain spelling.
  store.SetKeyPath("\\One\\");
  EXPECT_EQ(store.ReadString("V"), "1");
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  // Clear drops the values but leaves the current path as it was.
  EXPECT_EQ(store.KeyPath(), "One");
}

}  // namespace
