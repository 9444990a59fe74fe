// Saving on a disk that is full or nearly so: a small tmpfs mounted for
// the case, filled up to the room it is to leave. Needs root (for the
// mount); skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "settings/regfile.h"
#include "settings/streamerror.h"
#include "tests/settings/testfiles.h"

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kDisk = 16 * kPage;  // 64 KiB

// A settings file of exactly size bytes (header, one binary record of
// 101 + data bytes, trailer), its data all fill.
std::string FileOfSize(size_t size, char fill) {
  TRegFile store;
  const std::string data(size - 32 - 101, fill);
  store.WriteBinaryData("Data", data.data(), static_cast<int32_t>(data.size()));
  return store.SaveToBytes();
}

// Every name in the directory, hidden ones too, sorted.
std::string Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

size_t FreeBytes(const std::string& dir) {
  struct statvfs vfs {};
  if (::statvfs(dir.c_str(), &vfs) != 0) return 0;
  return static_cast<size_t>(vfs.f_bavail) * vfs.f_frsize;
}

struct TFullDiskCase {
  const char* label;
  size_t old_size;    // bytes of the file before the save
  size_t new_size;    // bytes the save writes
  bool hard_link;     // a second name, which makes the save write in place
  size_t free_bytes;  // room left on the disk when the save starts
  std::string outcome;
  friend void PrintTo(const TFullDiskCase& c, std::ostream* os) { *os << c.label; }
};

class RegFileFullDisk : public testing::TestWithParam<TFullDiskCase> {};

// The outcome: what the save said, what the file holds, whether it is the
// same inode, and what else lies in the directory.
TEST_P(RegFileFullDisk, OldFileStaysWholeOrTheNewOneIsComplete) {
  if (::sysconf(_SC_PAGESIZE) != static_cast<long>(kPage)) GTEST_SKIP() << "pages are not 4 KiB";
  const TFullDiskCase& c = GetParam();
  const std::string result = RunOnTmpfs(kDisk, [&](const std::string& disk) {
    const std::string path = disk + "/vellxnet.settings";
    const std::string old_bytes = FileOfSize(c.old_size, 'o');
    const std::string new_bytes = FileOfSize(c.new_size, 'n');
    TRegFile store;
    store.LoadFromBytes(new_bytes);
    WriteBytes(path, old_bytes);
    if (c.hard_link && ::link(path.c_str(), (disk + "/link").c_str()) != 0)
      return std::string("link");
    const size_t free_now = FreeBytes(disk);
    if (free_now < c.free_bytes) return "only " + std::to_string(free_now) + " bytes free";
    if (free_now > c.free_bytes) {
      const int filler = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
      const int error = ::posix_fallocate(filler, 0, static_cast<off_t>(free_now - c.free_bytes));
      ::close(filler);
      if (error != 0 || FreeBytes(disk) != c.free_bytes) return std::string("cannot fill");
    }
    const unsigned long inode = InodeOf(path);

    std::string said = "saved";
    try {
      store.SaveToFile(path);
    } catch (const EFCreateError& e) {
      said = e.Message().substr(0, e.Message().find(disk)) + "<path>";
    }
    const std::string now = ReadBytes(path);
    const std::string content = now == old_bytes ? "old" : now == new_bytes ? "new" : "damaged";
    return said + ", " + content + (InodeOf(path) == inode ? ", same inode" : ", new inode") +
           ", in the directory: " + Listing(disk);
  });
  if (result.rfind("NO TMPFS", 0) == 0)
    GTEST_SKIP() << "cannot mount a tmpfs for the full disk (" << result << ")";
  EXPECT_EQ(result, c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegFileFullDisk,
    testing::Values(
        // No room for the new 40 KB beside the old 20 KB.
        TFullDiskCase{.label = "NormalPathFull",
                      .old_size = 20 * 1024,
                      .new_size = 40 * 1024,
                      .hard_link = false,
                      .free_bytes = 3 * kPage,
                      .outcome = "Cannot create file <path>, old, same inode, in the directory: "
                                 "filler vellxnet.settings"},
        TFullDiskCase{.label = "InPlacePathFull",
                      .old_size = 20 * 1024,
                      .new_size = 40 * 1024,
                      .hard_link = true,
                      .free_bytes = 3 * kPage,
                      .outcome = "Cannot create file <path>, old, same inode, in the directory: "
                                 "filler link vellxnet.settings"},
        // 28 KB free cannot hold a second 33 KB copy; the file's own room can.
        TFullDiskCase{.label = "NearlyFullSavesInPlace",
                      .old_size = 33 * 1024,
                      .new_size = 33 * 1024,
                      .hard_link = false,
                      .free_bytes = 7 * kPage,
                      .outcome = "saved, new, same inode, in the directory: vellxnet.settings"},
        TFullDiskCase{.label = "NearlyFullSmallerContentSavesInPlace",
                      .old_size = 33 * 1024,
                      .new_size = 30 * 1024,
                      .hard_link = false,
                      .free_bytes = 7 * kPage,
                      .outcome = "saved, new, same inode, in the directory: vellxnet.settings"},
        // Larger than the old file and no room for it: nothing to fall back on.
        TFullDiskCase{
            .label = "NearlyFullLargerContentRefused",
            .old_size = 33 * 1024,
            .new_size = 34 * 1024,
            .hard_link = false,
            .free_bytes = 7 * kPage,
            .outcome =
                "Cannot create file <path>, old, same inode, in the directory: vellxnet.settings"},
        // Room for a copy: replaced as always.
        TFullDiskCase{
            .label = "RoomForACopy",
            .old_size = 20 * 1024,
            .new_size = 20 * 1024,
            .hard_link = false,
            .free_bytes = 6 * kPage,
            .outcome = "saved, new, new inode, in the directory: filler vellxnet.settings"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
