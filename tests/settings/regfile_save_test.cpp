// Saving to real files: the whole new file or the old one, never a mix, and
// the refusals that protect a file the user may not write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "settings/regfile.h"
#include "settings/streamerror.h"
#include "tests/settings/records.h"
#include "tests/settings/testfiles.h"

namespace {

const std::string kOldFile = SettingsFile(TextRecord("Old", "K", std::string(500, 'o')));

std::string SaveMessage(const TRegFile& store, const std::string& path) {
  try {
    store.SaveToFile(path);
    return "saved";
  } catch (const EFCreateError& e) {
    return e.Message();
  }
}

std::string Saved(const std::string& path) {
  TRegFile store;
  store.WriteString("New", "value");
  return SaveMessage(store, path);
}

std::string NewFile() {
  TRegFile store;
  store.WriteString("New", "value");
  return store.SaveToBytes();
}

#define SKIP_WITHOUT_UNPRIVILEGED(result) \
  if ((result) == "UNPRIVILEGED FAILED") GTEST_SKIP() << "cannot drop to uid 65534"

TEST(RegFileSave, CreatesAMissingFile) {
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  ASSERT_EQ(Saved(path), "saved");
  EXPECT_EQ(ReadBytes(path), NewFile());
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(path), 0666u & ~mask);
}

TEST(RegFileSave, ReplacesTheWholeFileAndKeepsItsMode) {
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  WriteBytes(path, kOldFile);
  SetMode(path, 0640);
  GiveToUnprivileged(path);  // as root: a file of another owner keeps its owner
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const unsigned long old_inode = InodeOf(path);
  ASSERT_EQ(Saved(path), "saved");
  EXPECT_EQ(ReadBytes(path), NewFile());
  EXPECT_EQ(ModeOf(path), 0640u);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_NE(InodeOf(path), old_inode) << "written in place instead of replaced";
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

TEST(RegFileSave, DirectoryInTheFilesPlaceRefusesTheSave) {
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  WriteBytes(path + "/inside", "kept");
  EXPECT_EQ(Saved(path), "Cannot create file " + path);
  EXPECT_EQ(ReadBytes(path + "/inside"), "kept");
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

TEST(RegFileSave, MissingDirectoryRefusesTheSave) {
  TTempDir dir;
  const std::string path = dir.File("nowhere/vellxnet.settings");
  EXPECT_EQ(Saved(path), "Cannot create file " + path);
  EXPECT_EQ(dir.Listing(), "");
}

TEST(RegFileSave, ReadOnlyFileStaysUnchangedWhereARenameCouldReplaceIt) {
  TTempDir dir;
  SetMode(dir.path(), 0777);  // the unprivileged user may create and rename here
  const std::string path = dir.File("vellxnet.settings");
  WriteBytes(path, kOldFile);
  SetMode(path, 0444);
  GiveToUnprivileged(path);  // the user's own file, so only its read-only mark stops a rename
  const std::string result = RunUnprivileged([&] {
    const std::string probe = dir.File("probe");
    WriteBytes(probe, "x");  // shows the directory itself would allow a replacement
    ::unlink(probe.c_str());
    return Saved(path);
  });
  SKIP_WITHOUT_UNPRIVILEGED(result);
  EXPECT_EQ(result, "Cannot create file " + path);
  EXPECT_EQ(ReadBytes(path), kOldFile);
  EXPECT_EQ(ModeOf(path), 0444u);
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

TEST(RegFileSave, WritableFileInADirectoryRefusingNewFilesIsWrittenInPlace) {
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  WriteBytes(path, kOldFile);
  SetMode(path, 0666);
  // Root owns the directory when the body runs as nobody; otherwise take
  // the write bit away from its owner.
  SetMode(dir.path(), ::geteuid() == 0 ? 0755 : 0555);
  const unsigned long old_inode = InodeOf(path);
  const std::string result = RunUnprivileged([&] { return Saved(path); });
  SKIP_WITHOUT_UNPRIVILEGED(result);
  EXPECT_EQ(result, "saved");
  EXPECT_EQ(ReadBytes(path), NewFile());
  EXPECT_EQ(InodeOf(path), old_inode);
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

TEST(RegFileSave, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  WriteBytes(path, kOldFile);
  TRegFile store;
  store.WriteBinaryData("Big", std::string(4000, 'b').data(), 4000);
  // A file size limit makes the write of the new file fail part way, as a
  // full disk would.
  const std::string result = RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    return SaveMessage(store, path);
  });
  EXPECT_EQ(result, "Cannot create file " + path);
  EXPECT_EQ(ReadBytes(path), kOldFile);
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

TEST(RegFileSave, SymbolicLinkStaysALink) {
  TTempDir dir;
  ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0755), 0);
  const std::string real = dir.File("real/vellxnet.settings");
  const std::string link = dir.File("vellxnet.settings");
  WriteBytes(real, kOldFile);
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(Saved(link), "saved");
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(real), NewFile());
  EXPECT_EQ(dir.Listing(), "real vellxnet.settings");
}

TEST(RegFileSave, HardLinkedFileIsWrittenInPlace) {
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  WriteBytes(path, kOldFile);
  ASSERT_EQ(::link(path.c_str(), dir.File("other").c_str()), 0);
  ASSERT_EQ(Saved(path), "saved");
  EXPECT_EQ(ReadBytes(dir.File("other")), NewFile());
  EXPECT_EQ(dir.Listing(), "other vellxnet.settings");
}

}  // namespace
