// Saving where the file system lacks a call that the save uses: no
// fallocate (ext2, NFSv3, FUSE), no flock (NFS without a lock manager), no
// name for the new file, made so by a seccomp filter in a forked child. The full disk is a small
// tmpfs as in the full-disk tests (needs root).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "settings/regfile.h"
#include "settings/streamerror.h"
#include "tests/settings/records.h"
#include "tests/settings/syscallfault.h"
#include "tests/settings/testfiles.h"

namespace {

constexpr size_t kPage = 4096;

// What fallocate gives where the file system has none, and flock where
// NFS has no lock manager.
constexpr TSyscallFault kNoFallocate{SYS_fallocate, EOPNOTSUPP};
constexpr TSyscallFault kNoFlock{SYS_flock, ENOLCK};

std::string FailingCall(const TSyscallFault& fault) {
  const std::string error = FailSyscalls({fault});
  return error.empty() ? "" : "NO FILTER: " + error;
}

// A settings file of exactly size bytes, its one record's data all fill.
std::string FileOfSize(size_t size, char fill) {
  return SettingsFile(BinaryRecord("Data", "K", std::string(size - 32 - 101, fill)));
}

size_t FreeBytes(const std::string& dir) {
  struct statvfs vfs {};
  return ::statvfs(dir.c_str(), &vfs) == 0 ? static_cast<size_t>(vfs.f_bavail) * vfs.f_frsize : 0;
}

// Leaves free bytes on the disk of dir, or returns false.
bool FillUpTo(const std::string& dir, size_t free) {
  const size_t now = FreeBytes(dir);
  if (now == free) return true;
  if (now < free) return false;
  const int filler = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int error = ::posix_fallocate(filler, 0, static_cast<off_t>(now - free));
  ::close(filler);
  return error == 0 && FreeBytes(dir) == free;
}

struct TMissingCallCase {
  const char* label;
  TSyscallFault missing;
  size_t oldSize;
  size_t newSize;
  bool hardLink;     // a second name, which makes the save write in place
  size_t freeBytes;  // 0: room enough; else a 64 KiB disk with this much left
  std::string outcome;
  friend void PrintTo(const TMissingCallCase& c, std::ostream* os) { *os << c.label; }
};

class SaveWithoutCall : public testing::TestWithParam<TMissingCallCase> {};

// The outcome: what the save said, what the file holds, whether it is the
// same inode, and what else lies in the directory.
TEST_P(SaveWithoutCall, SavesWhereAPlainWriteWould) {
  const TMissingCallCase& c = GetParam();
  const auto body = [&](const std::string& dir) {
    const std::string path = dir + "/vellxnet.settings";
    const std::string oldBytes = FileOfSize(c.oldSize, 'o');
    const std::string newBytes = FileOfSize(c.newSize, 'n');
    TRegFile store;
    store.LoadFromBytes(newBytes);
    WriteBytes(path, oldBytes);
    if (c.hardLink && ::link(path.c_str(), (dir + "/link").c_str()) != 0)
      return std::string("link failed");
    if (c.freeBytes != 0 && !FillUpTo(dir, c.freeBytes)) return std::string("cannot fill");
    const unsigned long inode = InodeOf(path);
    if (const std::string error = FailingCall(c.missing); !error.empty()) return error;

    std::string said = "saved";
    try {
      store.SaveToFile(path);
    } catch (const EFCreateError& e) {
      said = e.Message().substr(0, e.Message().find(dir)) + "<path>";
    }
    const std::string now = ReadBytes(path);
    const std::string content = now == oldBytes ? "old" : now == newBytes ? "new" : "damaged";
    return said + ", " + content + (InodeOf(path) == inode ? ", same inode" : ", new inode") +
           ", in the directory: " + DirectoryListing(dir);
  };
  std::string result;
  if (c.freeBytes == 0) {
    TTempDir dir;
    result = RunInChild([&] { return body(dir.path()); });
  } else {
    if (::sysconf(_SC_PAGESIZE) != static_cast<long>(kPage)) GTEST_SKIP() << "pages are not 4 KiB";
    result = RunOnTmpfs(16 * kPage, body);
    if (result.rfind("NO TMPFS", 0) == 0)
      GTEST_SKIP() << "cannot mount a tmpfs for the full disk (" << result << ")";
  }
  if (result.rfind("NO FILTER", 0) == 0) GTEST_SKIP() << "cannot fail the call: " << result;
  EXPECT_EQ(result, c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveWithoutCall,
    testing::Values(
        TMissingCallCase{.label = "NoFallocate",
                         .missing = kNoFallocate,
                         .oldSize = 1000,
                         .newSize = 3000,
                         .hardLink = false,
                         .freeBytes = 0,
                         .outcome = "saved, new, new inode, in the directory: vellxnet.settings"},
        // In place and larger than the old file: the bytes past its end
        // are written first.
        TMissingCallCase{
            .label = "NoFallocateHardLink",
            .missing = kNoFallocate,
            .oldSize = 1000,
            .newSize = 3000,
            .hardLink = true,
            .freeBytes = 0,
            .outcome = "saved, new, same inode, in the directory: link vellxnet.settings"},
        TMissingCallCase{
            .label = "NoFallocateHardLinkSmaller",
            .missing = kNoFallocate,
            .oldSize = 3000,
            .newSize = 1000,
            .hardLink = true,
            .freeBytes = 0,
            .outcome = "saved, new, same inode, in the directory: link vellxnet.settings"},
        // No room for a second 33 KB copy; the file's own room holds 30 KB.
        TMissingCallCase{.label = "NoFallocateNearlyFull",
                         .missing = kNoFallocate,
                         .oldSize = 33 * 1024,
                         .newSize = 30 * 1024,
                         .hardLink = false,
                         .freeBytes = 7 * kPage,
                         .outcome = "saved, new, same inode, in the directory: vellxnet.settings"},
        // Nothing can hold 40 KB: the old file stays whole, not overwritten
        // up to where the room ran out.
        TMissingCallCase{.label = "NoFallocateFullLargerInPlace",
                         .missing = kNoFallocate,
                         .oldSize = 20 * 1024,
                         .newSize = 40 * 1024,
                         .hardLink = true,
                         .freeBytes = 3 * kPage,
                         .outcome = "Cannot create file <path>, old, same inode, in the directory: "
                                    "filler link vellxnet.settings"},
        TMissingCallCase{.label = "NoFlock",
                         .missing = kNoFlock,
                         .oldSize = 1000,
                         .newSize = 3000,
                         .hardLink = false,
                         .freeBytes = 0,
                         .outcome = "saved, new, new inode, in the directory: vellxnet.settings"},
        TMissingCallCase{
            .label = "NoFlockHardLink",
            .missing = kNoFlock,
            .oldSize = 1000,
            .newSize = 3000,
            .hardLink = true,
            .freeBytes = 0,
            .outcome = "saved, new, same inode, in the directory: link vellxnet.settings"},
        TMissingCallCase{.label = "NoFlockNearlyFull",
                         .missing = kNoFlock,
                         .oldSize = 33 * 1024,
                         .newSize = 30 * 1024,
                         .hardLink = false,
                         .freeBytes = 7 * kPage,
                         .outcome = "saved, new, same inode, in the directory: vellxnet.settings"},
        // The unnamed new file cannot be given a name: the file itself is
        // written.
        TMissingCallCase{.label = "NameTooLongForTheNewFile",
                         .missing = {SYS_linkat, ENAMETOOLONG},
                         .oldSize = 1000,
                         .newSize = 3000,
                         .hardLink = false,
                         .freeBytes = 0,
                         .outcome = "saved, new, same inode, in the directory: vellxnet.settings"}),
    [](const auto& info) { return std::string(info.param.label); });

// Where no lock can be taken, a save's own temporary file cannot show that
// it is still being written: only a leftover unchanged for an hour counts
// as stale then.
struct TUnlockedLeftoverCase {
  const char* label;
  int ageSeconds;
  bool removed;
  friend void PrintTo(const TUnlockedLeftoverCase& c, std::ostream* os) { *os << c.label; }
};

class LeftoversWithoutFlock : public testing::TestWithParam<TUnlockedLeftoverCase> {};

TEST_P(LeftoversWithoutFlock, OnlyLongUnchangedOnesAreRemoved) {
  const TUnlockedLeftoverCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  const std::string leftover = ".vellxnet.settings.0123456789abcdef";
  WriteBytes(path, FileOfSize(1000, 'o'));
  WriteBytes(dir.File(leftover), "left over");
  SetAge(dir.File(leftover), c.ageSeconds);
  const std::string result = RunInChild([&] {
    if (const std::string error = FailingCall(kNoFlock); !error.empty()) return error;
    TRegFile store;
    store.WriteString("New", "value");
    store.SaveToFile(path);
    return std::string("saved");
  });
  if (result.rfind("NO FILTER", 0) == 0) GTEST_SKIP() << "cannot fail the call: " << result;
  ASSERT_EQ(result, "saved");
  EXPECT_EQ(dir.Listing(), c.removed ? "vellxnet.settings" : leftover + " vellxnet.settings");
}

INSTANTIATE_TEST_SUITE_P(Table, LeftoversWithoutFlock,
                         testing::Values(TUnlockedLeftoverCase{"TwoMinutes", 120, false},
                                         TUnlockedLeftoverCase{"FiftyNineMinutes", 59 * 60, false},
                                         TUnlockedLeftoverCase{"TwoHours", 2 * 3600, true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
