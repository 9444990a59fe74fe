/*
 * Checks two text rules: how the settings file's name is made from the program's path, and how one
 * field is cut out of an item line separated by semicolons. Both run as tables of input and
 * expected text. One more test joins the first rule to the running process, where TPersist must
 * arrive at the name derived from the path of its own executable.
 */
#include "settings/settingsname.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "base/programpath.h"
#include "settings/itemline.h"
#include "settings/persist.h"
#include "tests/settings/fakes.h"

namespace {

struct TNameCase {
  const char* label;
  std::string program;
  std::string settings;
  friend void PrintTo(const TNameCase& c, std::ostream* os) { *os << c.label; }
};

class SettingsFileNames : public testing::TestWithParam<TNameCase> {};

TEST_P(SettingsFileNames, ReplaceOrAppendTheExtension) {
  EXPECT_EQ(SettingsFileName(GetParam().program), GetParam().settings);
}

// The extension runs from the last dot of the last path part. In "/opt/v1.2/vellxnet" the dot
// belongs to the directory, so ".settings" is appended. "/x/.prog" counts as all extension and
// becomes "/x/.settings", whereas std::filesystem would take ".prog" as a stem. A backslash is an
// ordinary character here.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFileNames,
    testing::Values(TNameCase{"NoExtension", "/opt/vx/vellxnet", "/opt/vx/vellxnet.settings"},
                    TNameCase{"Exe", "/opt/vx/vellxnet.exe", "/opt/vx/vellxnet.settings"},
                    TNameCase{"OtherProgram", "/srv/other.exe", "/srv/other.settings"},
                    TNameCase{"LastDotCounts", "/x/prog.tar.gz", "/x/prog.tar.settings"},
                    TNameCase{"DotInDirectoryOnly", "/opt/v1.2/vellxnet",
                              "/opt/v1.2/vellxnet.settings"},
                    TNameCase{"TrailingDot", "/x/prog.", "/x/prog.settings"},
                    TNameCase{"HiddenName", "/x/.prog", "/x/.settings"},
                    TNameCase{"RootDirectory", "/vellxnet", "/vellxnet.settings"},
                    TNameCase{"NoDirectory", "vellxnet", "vellxnet.settings"},
                    TNameCase{"BackslashIsAName", "/x/a\\b.c", "/x/a\\b.settings"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SettingsFileNames, ProgramFileIsTheRunningOne) {
  // On Linux /proc/self/exe links to the running executable, and canonical resolves it to a full
  // path.
  EXPECT_EQ(ProgramFilePath(), std::filesystem::canonical("/proc/self/exe").string());
  TFakeHost host;
  EXPECT_EQ(TPersist(host).FileName(), SettingsFileName(ProgramFilePath()));
}

struct TFieldCase {
  const char* label;
  std::string line;
  int index;
  std::string field;
  friend void PrintTo(const TFieldCase& c, std::ostream* os) { *os << c.label; }
};

// Index 0 is the text before the first semicolon.
class ItemFields : public testing::TestWithParam<TFieldCase> {};

TEST_P(ItemFields, CutAtSemicolonsAndTrimmed) {
  EXPECT_EQ(ItemField(GetParam().line, GetParam().index), GetParam().field);
}

// Nine semicolons give ten fields, 0 to 9, of which 4, 8 and 9 are empty.
const std::string kList = "ListBox1;Items;101;ListBox1_Items;;1;0;0;;";

// An index past the end gives an empty field, the same as a field that is there but empty.
// Trimming takes blanks, tabs and the control byte 1 from both ends, but leaves byte 0xA0, which a
// comparison on signed characters could mistake for something below a blank.
INSTANTIATE_TEST_SUITE_P(
    Table, ItemFields,
    testing::Values(
        TFieldCase{.label = "Component", .line = kList, .index = 0, .field = "ListBox1"},
        TFieldCase{.label = "Property", .line = kList, .index = 1, .field = "Items"},
        TFieldCase{.label = "TypeCode", .line = kList, .index = 2, .field = "101"},
        TFieldCase{.label = "Storage", .line = kList, .index = 3, .field = "ListBox1_Items"},
        TFieldCase{.label = "Default", .line = kList, .index = 4, .field = ""},
        TFieldCase{.label = "SaveDisabled", .line = kList, .index = 6, .field = "0"},
        TFieldCase{.label = "Last", .line = kList, .index = 9, .field = ""},
        TFieldCase{.label = "PastTheEnd", .line = kList, .index = 12, .field = ""},
        TFieldCase{.label = "RestAfterLastSemicolon", .line = "a;b;c", .index = 2, .field = "c"},
        TFieldCase{
            .label = "Trimmed", .line = " \t CheckBox1 \x01; x", .index = 0, .field = "CheckBox1"},
        TFieldCase{.label = "InnerBlanksKept", .line = "a; b c ;d", .index = 1, .field = "b c"},
        TFieldCase{
            .label = "HighBytesNotTrimmed", .line = "\xA0x\xA0;", .index = 0, .field = "\xA0x\xA0"},
        TFieldCase{.label = "NoSemicolon", .line = "alone", .index = 0, .field = "alone"},
        TFieldCase{.label = "Empty", .line = "", .index = 0, .field = ""}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
