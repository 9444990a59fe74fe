/*
 * Checks what a TRegFile holds after loading bytes that are whole, damaged or unusual. The input
 * is put together from ready records, some cut or patched at fixed offsets, and the result is read
 * back through the names in order, the lookup calls or the bytes of a new save. Lookups work
 * within the current key path, which a load can change, so tests that look values up call
 * SetKeyPath after loading.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "settings/regfile.h"
#include "settings/streamerror.h"
#include "tests/settings/records.h"
#include "tests/settings/testfiles.h"

namespace {

// Each of the three is 103 bytes long: 101 up to the end of the second tag, then 2 of data. The
// cuts in the table below rely on that.
const std::string kOne = TextRecord("One", "K", "1");
const std::string kTwo = BinaryRecord("Two", "K", "\x01\x02");
const std::string kThree = TextRecord("Three", "L", "3");

// Overwrites only the DataSize field, at 4 + 24 + 64 + 1 = 93; the data keeps its real length, so
// the two can disagree.
std::string WithSize(std::string record, int64_t size) {
  return record.replace(93, 4, LittleEndian32(size));
}

// Goes by index, so duplicates and records of unknown type show up too, whatever the current key
// path is.
std::string Names(const TRegFile& store) {
  std::string names;
  for (int i = 0; i < store.Count(); ++i) {
    names += (names.empty() ? "" : ",") + std::string(store.Value(i).ValueName.data());
  }
  return names;
}

struct TDamageCase {
  // Also becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* label;
  std::string file;
  std::string names;  // the records that stay, in order
  friend void PrintTo(const TDamageCase& c, std::ostream* os) { *os << c.label; }
};

class RegFileDamagedLoad : public testing::TestWithParam<TDamageCase> {};

TEST_P(RegFileDamagedLoad, KeepsTheWholeRecordsBeforeTheDamage) {
  TRegFile store;
  // No row expects this name, so a load that kept earlier values would fail even for an empty
  // file.
  store.WriteString("Stale", "gone after the load");
  store.LoadFromBytes(GetParam().file);
  EXPECT_EQ(Names(store), GetParam().names);
}

// Loading stops at the first damage and does not search for the next good record: NegativeDataSize
// has a whole kThree behind the bad record, yet only "One" stays. The DataSizeBeyondTheEnd and
// DataSizeExactlyTheRest rows leave out the trailer, because its 16 bytes would otherwise satisfy
// a size of 3 where 2 bytes of data are left. The cuts at 60, 99 and 102 fall inside the key path,
// inside the second tag and after the first of two data bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, RegFileDamagedLoad,
    testing::Values(
        TDamageCase{"EmptyFile", "", ""}, TDamageCase{"ShortHeader", "03" + Zeros(13), ""},
        TDamageCase{"HeaderOnly", FileHeader(), ""},
        TDamageCase{"WrongMagic", "04" + Zeros(14) + kOne + FileHeader(), ""},
        TDamageCase{"MagicInSmallLetters", "o3" + Zeros(14) + kOne + FileHeader(), ""},
        TDamageCase{"RestOfHeaderNotExamined", "03" + std::string(14, '\xFF') + kOne, "One"},
        TDamageCase{"Complete", SettingsFile(kOne + kTwo + kThree), "One,Two,Three"},
        TDamageCase{"NoTrailer", FileHeader() + kOne + kTwo + kThree, "One,Two,Three"},
        TDamageCase{"BytesAfterTrailer", SettingsFile(kOne) + kTwo + kThree, "One"},
        TDamageCase{"FirstRecordTagDamaged", SettingsFile("||+-" + kOne.substr(4)), ""},
        TDamageCase{"FirstDataTagDamaged",
                    SettingsFile(kOne.substr(0, 97) + "||-<" + kOne.substr(101)), ""},
        TDamageCase{"ThirdRecordTagDamaged", SettingsFile(kOne + kTwo + "|+++" + kThree.substr(4)),
                    "One,Two"},
        TDamageCase{"ThirdDataTagDamaged",
                    SettingsFile(kOne + kTwo + kThree.substr(0, 97) + "||--" + kThree.substr(101)),
                    "One,Two"},
        TDamageCase{"NegativeDataSize", SettingsFile(kOne + WithSize(kTwo, -1) + kThree), "One"},
        TDamageCase{"DataSizeBeyondTheEnd", FileHeader() + kOne + WithSize(kThree, 3), "One"},
        TDamageCase{"DataSizeExactlyTheRest", FileHeader() + kOne + WithSize(kThree, 2),
                    "One,Three"},
        TDamageCase{"HugeDataSize", SettingsFile(kOne + WithSize(kTwo, 0x7FFFFFFF)), "One"},
        TDamageCase{"TagCutShort", FileHeader() + kOne + "||", "One"},
        TDamageCase{"HeadCutShort", FileHeader() + kOne + kTwo.substr(0, 60), "One"},
        TDamageCase{"DataTagCutShort", FileHeader() + kOne + kTwo.substr(0, 99), "One"},
        TDamageCase{"DataCutShort", FileHeader() + kOne + kTwo.substr(0, 102), "One"},
        TDamageCase{"UnknownTypeKept", SettingsFile(Record("Odd", "K", 7, "abc") + kOne),
                    "Odd,One"},
        TDamageCase{"DuplicatesKept", SettingsFile(kOne + kTwo + kOne), "One,Two,One"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RegFileLoad, LoadAndSaveGiveTheSameFile) {
  // Covers what a save could easily lose: an unknown type, a NUL inside the data and a record with
  // no data. The explicit length 2 is needed because a plain literal would end at its first byte.
  const std::string file =
      SettingsFile(kOne + kTwo + Record("Odd", "Other\\Path", 9, std::string("\x00\xFF", 2)) +
                   kThree + BinaryRecord("Empty", "K", ""));
  TRegFile store;
  store.LoadFromBytes(file);
  EXPECT_EQ(store.SaveToBytes(), file);
}

TEST(RegFileLoad, ForeignRecordsStayInOrderAndOursFollow) {
  TRegFile store;
  store.LoadFromBytes(SettingsFile(TextRecord("Mine", "Form1\\Persist1", "old") +
                                   TextRecord("Mine", "Form2\\Persist1", "foreign") +
                                   TextRecord("Theirs", "Form1\\Persist1", "foreign")));
  // Only the first record matches in both key path and name. It is dropped and the new value goes
  // to the end, not into the old place.
  store.SetKeyPath("Form1\\Persist1");
  store.WriteString("Mine", "new");
  EXPECT_EQ(store.SaveToBytes(), SettingsFile(TextRecord("Mine", "Form2\\Persist1", "foreign") +
                                              TextRecord("Theirs", "Form1\\Persist1", "foreign") +
                                              TextRecord("Mine", "Form1\\Persist1", "new")));
}

// The 24-character name loses its final X, and the key path loses its leading, doubled and
// trailing backslashes. The save writes the shortened forms, so such a file does not come back
// byte for byte.
TEST(RegFileLoad, ReadKeyPathsAndNamesAreNormalised) {
  TRegFile store;
  store.LoadFromBytes(
      SettingsFile(TextRecord("ABCDEFGHIJKLMNOPQRSTUVWX", "\\\\Form1\\\\Persist1\\", "v")));
  store.SetKeyPath("Form1\\Persist1");
  EXPECT_EQ(store.ReadString("ABCDEFGHIJKLMNOPQRSTUVW"), "v");
  EXPECT_EQ(store.SaveToBytes(),
            SettingsFile(TextRecord("ABCDEFGHIJKLMNOPQRSTUVW", "Form1\\Persist1", "v")));
}

// A file without records has no head to take a path from, so the earlier path stays.
TEST(RegFileLoad, CurrentKeyPathIsThatOfTheLastHeadRead) {
  TRegFile store;
  store.SetKeyPath("Before");
  store.LoadFromBytes(FileHeader());
  EXPECT_EQ(store.KeyPath(), "Before");
  store.LoadFromBytes(SettingsFile(kOne + kThree));
  EXPECT_EQ(store.KeyPath(), "L");
}

TEST(RegFileLoad, UnknownTypeIsSeenButNotRead) {
  TRegFile store;
  store.LoadFromBytes(SettingsFile(Record("Odd", "K", 7, "abc")));
  store.SetKeyPath("K");
  EXPECT_TRUE(store.ValueExists("Odd"));
  EXPECT_EQ(store.GetDataSize("Odd"), 3);
  EXPECT_EQ(store.ReadString("Odd"), "");
  char buffer[3];
  EXPECT_EQ(store.ReadBinaryData("Odd", buffer, 3), 0);
}

TEST(RegFileLoad, TextWithoutNulReadsAllItsBytes) {
  TRegFile store;
  // Uses Record directly because TextRecord would add the NUL.
  store.LoadFromBytes(SettingsFile(Record("T", "K", 1, "True")));
  store.SetKeyPath("K");
  EXPECT_EQ(store.ReadString("T"), "True");
}

// The second record differs only in letter case, so finding it after the delete shows that names
// and key paths are compared without regard to case, and that one delete removes one record.
TEST(RegFileLoad, DuplicatesActOnTheEarlierOne) {
  TRegFile store;
  store.LoadFromBytes(SettingsFile(TextRecord("V", "K", "first") + TextRecord("v", "k", "second")));
  store.SetKeyPath("K");
  EXPECT_EQ(store.ReadString("V"), "first");
  EXPECT_TRUE(store.DeleteValue("V"));
  EXPECT_EQ(store.ReadString("V"), "second");
}

TEST(RegFileLoad, FileThatCannotBeOpenedRaisesAndEmptiesTheStore) {
  TTempDir dir;
  // The second path is a directory, which Linux lets a program open for reading; only the read
  // itself fails. It must end in the same exception as the missing file.
  for (const std::string& path : {dir.File("missing.settings"), dir.path()}) {
    TRegFile store;
    store.WriteString("Stale", "x");
    try {
      store.LoadFromFile(path);
      ADD_FAILURE() << "no exception for " << path;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file " + path);
    }
    EXPECT_EQ(store.Count(), 0);
  }
}

TEST(RegFileLoad, LoadFromFileReadsTheFile) {
  TTempDir dir;
  const std::string file = SettingsFile(kOne + kTwo);
  WriteBytes(dir.File("a.settings"), file);
  TRegFile store;
  store.LoadFromFile(dir.File("a.settings"));
  EXPECT_EQ(Names(store), "One,Two");
}

}  // namespace
