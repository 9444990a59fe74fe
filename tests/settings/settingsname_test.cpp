#include "base/programpath.h"
#include "settings/settingsname.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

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

class ItemFields : public testing::TestWithParam<TFieldCase> {};

TEST_P(ItemFields, CutAtSemicolonsAndTrimmed) {
  EXPECT_EQ(ItemField(GetParam().line, GetParam().index), GetParam().field);
}

const std::string kList = "ListBox1;Items;101;ListBox1_Items;;1;0;0;;";

INSTANTIATE_TEST_SUITE_P(
    Table, ItemFields,
    testing::Values(TFieldCase{"Component", kList, 0, "ListBox1"},
                    TFieldCase{"Property", kList, 1, "Items"},
                    TFieldCase{"TypeCode", kList, 2, "101"},
                    TFieldCase{"Storage", kList, 3, "ListBox1_Items"},
                    TFieldCase{"Default", kList, 4, ""}, TFieldCase{"SaveDisabled", kList, 6, "0"},
                    TFieldCase{"Last", kList, 9, ""}, TFieldCase{"PastTheEnd", kList, 12, ""},
                    TFieldCase{"RestAfterLastSemicolon", "a;b;c", 2, "c"},
                    TFieldCase{"Trimmed", " \t CheckBox1 \x01; x", 0, "CheckBox1"},
                    TFieldCase{"InnerBlanksKept", "a; b c ;d", 1, "b c"},
                    TFieldCase{"HighBytesNotTrimmed", "\xA0x\xA0;", 0, "\xA0x\xA0"},
                    TFieldCase{"NoSemicolon", "alone", 0, "alone"}, TFieldCase{"Empty", "", 0, ""}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
