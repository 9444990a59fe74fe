// Saving to real files: the whole new file or the old one, never a mix, and
// the refusals that protect a file the user may not write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "base/fd.h"
#include "settings/fileio.h"
#include "settings/regfile.h"
#include "settings/streamerror.h"
#include "tests/settings/records.h"
#include "tests/settings/testfiles.h"

namespace {

// Longer than the new file on purpose: 16 + 101 + 501 + 16 = 634 bytes against 139 for one record
// holding "value" and its NUL. A write in place that did not shorten the file would leave old
// bytes at the end and fail the comparison.
const std::string kOldFile = SettingsFile(TextRecord("Old", "K", std::string(500, 'o')));

// Turns the outcome into a string, so that a body run in a child process can hand it back to the
// test. Exceptions other than EFCreateError pass through.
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

// Must build the same store as Saved, since tests compare the file that Saved writes with these
// bytes.
std::string NewFile() {
  TRegFile store;
  store.WriteString("New", "value");
  return store.SaveToBytes();
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body. Use it before the first expectation on the result.
#define SKIP_WITHOUT_UNPRIVILEGED(result) \
  if ((result) == "UNPRIVILEGED FAILED") GTEST_SKIP() << "cannot drop to uid 65534"

TEST(RegFileSave, CreatesAMissingFile) {
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  ASSERT_EQ(Saved(path), "saved");
  EXPECT_EQ(ReadBytes(path), NewFile());
  // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the new file must have mode 0644; a private temporary file's 0600 would fail here.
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
  // A replacement is written while the old file still exists, so the two cannot share an inode
  // number. An unchanged number therefore means a write in place.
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
  // The file inside shows that the directory was neither removed nor emptied to make room.
  WriteBytes(path + "/inside", "kept");
  EXPECT_EQ(Saved(path), "Cannot create file " + path);
  EXPECT_EQ(ReadBytes(path + "/inside"), "kept");
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

TEST(RegFileSave, MissingDirectoryRefusesTheSave) {
  TTempDir dir;
  const std::string path = dir.File("nowhere/vellxnet.settings");
  EXPECT_EQ(Saved(path), "Cannot create file " + path);
  // The empty listing shows that the save did not create the missing directory either.
  EXPECT_EQ(dir.Listing(), "");
}

// A rename needs write permission on the directory, not on the file it replaces, so the file's own
// mode would not stop it. The save has to refuse by itself. The body runs unprivileged because
// root is not held back by permission bits.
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

// With no new file possible beside the old one, the save falls back to writing into the existing
// file, which keeps its inode. Mode 0666 lets the unprivileged user write a file that root owns.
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

// The value of 4000 bytes cannot fit under the limit of 1024. Going over it raises SIGXFSZ, which
// ends the process by default; once the signal is ignored, the write returns an error that the
// save can report. The limit holds for the whole process and a lowered hard limit cannot be raised
// again without privilege, so this runs in a child.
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

// A rename onto the link's own path would put a regular file in its place and leave the target
// with the old content. The save has to work on the file the link points to.
TEST(RegFileSave, SymbolicLinkStaysALink) {
  TTempDir dir;
  ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0755), 0);
  const std::string real = dir.File("real/vellxnet.settings");
  const std::string link = dir.File("vellxnet.settings");
  WriteBytes(real, kOldFile);
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(Saved(link), "saved");
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report the target.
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
  // Read through the other name: a replacement would give path a new inode and leave this name
  // with the old content.
  EXPECT_EQ(ReadBytes(dir.File("other")), NewFile());
  EXPECT_EQ(dir.Listing(), "other vellxnet.settings");
}

// Both ways of writing the new file beside the old one: the file's
// content is replaced, and nothing else stays in the directory, also when
// the write fails part way.
class RegFileSaveBeside : public testing::TestWithParam<TTempFile> {};

// Calls ReplaceFileBytes directly, since SaveToFile takes no choice of the kind of temporary file.
// The first half replaces kOldFile; the second starts from that result, so after the failed write
// the file must still hold NewFile().
TEST_P(RegFileSaveBeside, ReplacesTheFileAndLeavesNothingBeside) {
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  WriteBytes(path, kOldFile);
  const unsigned long old_inode = InodeOf(path);
  ReplaceFileBytes(path, NewFile(), GetParam());
  EXPECT_EQ(ReadBytes(path), NewFile());
  EXPECT_NE(InodeOf(path), old_inode);
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");

  const std::string result = RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // Set in the child only, so the parent can go on writing files. The 4000 bytes below exceed it
    // part way through the write.
    const rlimit limit{1024, 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    try {
      ReplaceFileBytes(path, std::string(4000, 'b'), GetParam());
      return std::string("saved");
    } catch (const EFCreateError& e) {
      return e.Message();
    }
  });
  EXPECT_EQ(result, "Cannot create file " + path);
  EXPECT_EQ(ReadBytes(path), NewFile());
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegFileSaveBeside,
                         testing::Values(TTempFile::Unnamed, TTempFile::Named),
                         [](const auto& info) {
                           // Each value needs its own name, as gtest rejects duplicates; a third
                           // kind would come out as "Named" here.
                           return std::string(info.param == TTempFile::Unnamed ? "Unnamed"
                                                                               : "Named");
                         });

// What a save does with files beside the settings file that look like the
// leftovers of earlier saves.
struct TLeftoverCase {
  const char* label;
  // Relative to the temporary directory, so the entry lies beside the settings file.
  std::string name;
  int age_seconds;  // since its last change
  bool locked;      // another opener holds its lock, as a save still writing does
  bool directory;   // a directory of that name, not a file
  // The expected outcome: whether the entry is gone after one save.
  bool removed;
  friend void PrintTo(const TLeftoverCase& c, std::ostream* os) { *os << c.label; }
};

class RegFileLeftovers : public testing::TestWithParam<TLeftoverCase> {};

// Sets up one leftover beside an old settings file, saves once and looks at the listing. The save
// itself must succeed in each case, whether or not the leftover may be removed.
TEST_P(RegFileLeftovers, ASaveRemovesOnlyItsOwnStaleLeftovers) {
  const TLeftoverCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  const std::string leftover = dir.File(c.name);
  WriteBytes(path, kOldFile);
  if (c.directory) {
    ASSERT_EQ(::mkdir(leftover.c_str(), 0700), 0);
  } else {
    WriteBytes(leftover, std::string(100, 'x'));
  }
  // Declared outside the if so that the descriptor stays open during the save. An flock lock
  // belongs to the open file description, so it also holds against a separate open within this
  // same process.
  TFd lock;
  if (c.locked) {
    lock.Reset(::open(leftover.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(lock.Get(), LOCK_EX), 0);
  }
  // Comes after the entry is written, because writing would set its time to now and undo the age.
  SetAge(leftover, c.age_seconds);

  ASSERT_EQ(Saved(path), "saved");
  EXPECT_EQ(ReadBytes(path), NewFile());
  // A leftover that stays is listed first, since its leading dot sorts before the "v".
  EXPECT_EQ(dir.Listing(), c.removed ? "vellxnet.settings" : c.name + " vellxnet.settings");
}

// "Stale" meets all the conditions for removal: a regular file, unlocked, 120 seconds old, named
// as a dot, the settings file's name, another dot and 16 lower-case hex digits. Each other row
// changes one of these and must survive, for example 15 digits in ShortSuffix or capitals in
// NotTheSuffix. The ages 30 and 120 only show that the limit lies between them, not where.
INSTANTIATE_TEST_SUITE_P(
    Table, RegFileLeftovers,
    testing::Values(TLeftoverCase{.label = "Stale",
                                  .name = ".vellxnet.settings.0123456789abcdef",
                                  .age_seconds = 120,
                                  .locked = false,
                                  .directory = false,
                                  .removed = true},
                    TLeftoverCase{.label = "StillBeingWritten",
                                  .name = ".vellxnet.settings.0123456789abcdef",
                                  .age_seconds = 120,
                                  .locked = true,
                                  .directory = false,
                                  .removed = false},
                    TLeftoverCase{.label = "Recent",
                                  .name = ".vellxnet.settings.0123456789abcdef",
                                  .age_seconds = 30,
                                  .locked = false,
                                  .directory = false,
                                  .removed = false},
                    TLeftoverCase{.label = "OfAnotherFile",
                                  .name = ".other.settings.0123456789abcdef",
                                  .age_seconds = 120,
                                  .locked = false,
                                  .directory = false,
                                  .removed = false},
                    TLeftoverCase{.label = "NotTheSuffix",
                                  .name = ".vellxnet.settings.0123456789ABCDEF",
                                  .age_seconds = 120,
                                  .locked = false,
                                  .directory = false,
                                  .removed = false},
                    TLeftoverCase{.label = "ShortSuffix",
                                  .name = ".vellxnet.settings.0123456789abcde",
                                  .age_seconds = 120,
                                  .locked = false,
                                  .directory = false,
                                  .removed = false},
                    TLeftoverCase{.label = "Directory",
                                  .name = ".vellxnet.settings.0123456789abcdef",
                                  .age_seconds = 120,
                                  .locked = false,
                                  .directory = true,
                                  .removed = false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
