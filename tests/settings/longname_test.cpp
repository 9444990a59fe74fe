// Program file names up to the longest whose settings name the file system
// can hold (255 bytes): the save still replaces the file whole, with a
// temporary name within the limit, and tidies only its own leftovers.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "settings/persist.h"
#include "settings/regfile.h"
#include "settings/streamerror.h"
#include "tests/settings/fakes.h"
#include "tests/settings/records.h"
#include "tests/settings/syscallfault.h"
#include "tests/settings/testfiles.h"

namespace {

const std::string kKey = "Form1\\Persist1";
const std::string kFirstRunFile =
    SettingsFile(BinaryRecord("ListBox1_Items", kKey, EmptyListValue()) +
                 TextRecord("CheckBox1_Checked", kKey, "False"));

std::string SaveFrom(const std::string& program) {
  TFakeHost window;
  try {
    TPersist(window, program).Save();
    return "saved";
  } catch (const EFCreateError& e) {
    return e.Message();
  }
}

struct TLengthCase {
  size_t length;  // of the program file's name, which has no extension
  bool saves;
  friend void PrintTo(const TLengthCase& c, std::ostream* os) { *os << c.length; }
};

class LongProgramNames : public testing::TestWithParam<TLengthCase> {};

// Saved twice, so that the second save replaces a file that is there.
TEST_P(LongProgramNames, SaveUpTo246Characters) {
  TTempDir dir;
  const std::string name(GetParam().length, 'v');
  const std::string settings = dir.File(name + ".settings");
  if (!GetParam().saves) {
    EXPECT_EQ(SaveFrom(dir.File(name)), "Cannot create file " + settings);
    EXPECT_EQ(dir.Listing(), "");
    return;
  }
  ASSERT_EQ(SaveFrom(dir.File(name)), "saved");
  const unsigned long inode = InodeOf(settings);
  ASSERT_EQ(SaveFrom(dir.File(name)), "saved");
  EXPECT_EQ(ReadBytes(settings), kFirstRunFile);
  EXPECT_NE(InodeOf(settings), inode) << "written in place instead of replaced";
  EXPECT_EQ(dir.Listing(), name + ".settings");
}

INSTANTIATE_TEST_SUITE_P(Table, LongProgramNames,
                         testing::Values(TLengthCase{228, true}, TLengthCase{229, true},
                                         TLengthCase{240, true}, TLengthCase{246, true},
                                         TLengthCase{247, false}),
                         [](const auto& info) { return std::to_string(info.param.length); });

// A save killed just before its rename leaves its temporary file.
std::string KilledSave(const std::string& path) {
  return RunInChild([&] {
    const std::string error = FailSyscalls({
#ifdef SYS_rename
        {SYS_rename, 0},
#endif
        {SYS_renameat, 0},
        {SYS_renameat2, 0}});
    if (!error.empty()) return "NO FILTER: " + error;
    TRegFile store;
    store.WriteString("Killed", "save");
    store.SaveToFile(path);
    return std::string("not killed");
  });
}

// The names of the directory that start with ".": what saves left there.
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename());
  return names;
}

// Two settings names of 249 and 250 bytes alike in all but their end; the
// leftover of each name's killed save, once over a minute old, goes with
// the next save of that name only.
TEST(LongProgramNames, EachTidiesOnlyItsOwnLeftovers) {
  TTempDir dir;
  const std::string first = dir.File(std::string(240, 'v') + ".settings");
  const std::string second = dir.File(std::string(240, 'v') + "w.settings");
  WriteBytes(first, kFirstRunFile);
  WriteBytes(second, kFirstRunFile);
  const std::string killed = KilledSave(first);
  if (killed.rfind("NO FILTER", 0) == 0) GTEST_SKIP() << "cannot fail the call: " << killed;
  ASSERT_EQ(killed, "CHILD DIED");
  const std::vector<std::string> ofFirst = Leftovers(dir.path());
  ASSERT_EQ(ofFirst.size(), 1u);
  ASSERT_EQ(KilledSave(second), "CHILD DIED");
  std::vector<std::string> ofSecond = Leftovers(dir.path());
  std::erase(ofSecond, ofFirst[0]);
  ASSERT_EQ(ofSecond.size(), 1u);
  SetAge(dir.File(ofFirst[0]), 120);
  SetAge(dir.File(ofSecond[0]), 120);

  TRegFile store;
  store.SaveToFile(first);
  EXPECT_EQ(Leftovers(dir.path()), ofSecond);
  store.SaveToFile(second);
  EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(first), store.SaveToBytes());
}

}  // namespace
