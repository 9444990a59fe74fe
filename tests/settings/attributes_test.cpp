// What the operator set on the settings file beyond its bytes, mode and
// owner: extended attributes and the POSIX ACL (system.posix_acl_access),
// which a save keeps as they were, also where the directory would hand a
// new file a default ACL.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/regfile.h"
#include "settings/streamerror.h"
#include "tests/settings/records.h"
#include "tests/settings/syscallfault.h"
#include "tests/settings/testfiles.h"

namespace {

constexpr unsigned kOtherUser = 1234;
const char kAccessAcl[] = "system.posix_acl_access";
const char kDefaultAcl[] = "system.posix_acl_default";

// The kernel's form of an ACL: a version word 2, then for each entry its
// tag and permission bits (16 bits each) and a user or group id (32 bits),
// little-endian, sorted by tag and id.
enum : int { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20 };
constexpr uint32_t kNoId = 0xFFFFFFFF;

std::string AclEntry(int tag, int permissions, uint32_t id = kNoId) {
  return Bytes({tag, 0, permissions, 0}) + LittleEndian32(id);
}

// Owner rw, group r, others nothing, and user 1234 with the given bits.
std::string AclWithUser(int permissions) {
  return LittleEndian32(2) + AclEntry(kUserObj, 6) + AclEntry(kUser, permissions, kOtherUser) +
         AclEntry(kGroupObj, 4) + AclEntry(kMask, 6) + AclEntry(kOther, 0);
}

bool SetAttribute(const std::string& path, const char* name, const std::string& value) {
  return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// A list or a value as listxattr and getxattr give them: its size first.
std::string Sized(const std::function<ssize_t(char*, size_t)>& get) {
  std::string out(static_cast<size_t>(std::max<ssize_t>(get(nullptr, 0), 0)), '\0');
  out.resize(static_cast<size_t>(std::max<ssize_t>(get(out.data(), out.size()), 0)));
  return out;
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Every extended attribute of the file, sorted by name, as "name=<bytes in
// hex> ", then its mode.
std::string Attributes(const std::string& path) {
  const std::string names =
      Sized([&](char* into, size_t size) { return ::listxattr(path.c_str(), into, size); });
  std::vector<std::string> entries;
  for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const std::string name = names.c_str() + at;
    entries.push_back(name + "=" + Hex(Sized([&](char* into, size_t size) {
                        return ::getxattr(path.c_str(), name.c_str(), into, size);
                      })));
  }
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const std::string& entry : entries) out += entry + " ";
  return out + "mode " + std::to_string(ModeOf(path));
}

std::string Save(const std::string& path) {
  TRegFile store;
  store.WriteString("New", "value");
  try {
    store.SaveToFile(path);
    return "saved";
  } catch (const EFCreateError& e) {
    return e.Message();
  }
}

std::string NewFile() {
  TRegFile store;
  store.WriteString("New", "value");
  return store.SaveToBytes();
}

const std::string kOldFile = SettingsFile(TextRecord("Old", "K", "old"));

// What the settings file and its directory carry before the save.
struct TAttributeCase {
  const char* label;
  std::string note;          // user.note, none when empty
  std::string fileAcl;       // the file's ACL, none when empty
  std::string directoryAcl;  // the directory's default ACL, none when empty
  friend void PrintTo(const TAttributeCase& c, std::ostream* os) { *os << c.label; }
};

// Makes the case's settings file, mode 0640, in dir, which others may
// traverse; "" or why the file system here cannot hold what the case needs.
std::string Prepare(const TTempDir& dir, const TAttributeCase& c) {
  const std::string path = dir.File("vellxnet.settings");
  SetMode(dir.path(), 0755);
  WriteBytes(path, kOldFile);
  SetMode(path, 0640);
  if (!SetAttribute(path, "user.probe", "x") || ::removexattr(path.c_str(), "user.probe") != 0)
    return "no user extended attributes here";
  if (!c.note.empty() && !SetAttribute(path, "user.note", c.note)) return "user.note refused";
  if (!c.fileAcl.empty() && !SetAttribute(path, kAccessAcl, c.fileAcl)) return "no ACLs here";
  if (!c.directoryAcl.empty() && !SetAttribute(dir.path(), kDefaultAcl, c.directoryAcl))
    return "no default ACLs here";
  return "";
}

class SaveKeepsAttributes : public testing::TestWithParam<TAttributeCase> {};

TEST_P(SaveKeepsAttributes, AsTheOperatorSetThem) {
  const TAttributeCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  if (const std::string missing = Prepare(dir, c); !missing.empty()) GTEST_SKIP() << missing;
  const std::string before = Attributes(path);
  const unsigned long inode = InodeOf(path);
  ASSERT_EQ(Save(path), "saved");
  EXPECT_EQ(ReadBytes(path), NewFile());
  EXPECT_EQ(Attributes(path), before);
  EXPECT_NE(InodeOf(path), inode) << "written in place instead of replaced";
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

const std::string kDirectoryDefault = LittleEndian32(2) + AclEntry(kUserObj, 7) +
                                      AclEntry(kUser, 7, kOtherUser) + AclEntry(kGroupObj, 5) +
                                      AclEntry(kMask, 7) + AclEntry(kOther, 5);

INSTANTIATE_TEST_SUITE_P(
    Table, SaveKeepsAttributes,
    testing::Values(TAttributeCase{.label = "UserAttributeAndAcl",
                                   .note = "set by the operator",
                                   .fileAcl = AclWithUser(6),
                                   .directoryAcl = ""},
                    // A new file would inherit the default; the settings file had no ACL.
                    TAttributeCase{.label = "DirectoryDefaultNotTaken",
                                   .note = "",
                                   .fileAcl = "",
                                   .directoryAcl = kDirectoryDefault},
                    TAttributeCase{.label = "OwnAclOverTheDirectoryDefault",
                                   .note = "n",
                                   .fileAcl = AclWithUser(4),
                                   .directoryAcl = kDirectoryDefault}),
    [](const auto& info) { return std::string(info.param.label); });

// After root's save, the user whom the ACL lets write can still save (in
// place, since the file is not theirs to replace).
TEST(SaveKeepsAttributes, UserNamedInTheAclSavesAfterwards) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as uid " << kOtherUser;
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  const TAttributeCase c{
      .label = "", .note = "kept", .fileAcl = AclWithUser(6), .directoryAcl = ""};
  if (const std::string missing = Prepare(dir, c); !missing.empty()) GTEST_SKIP() << missing;
  const std::string before = Attributes(path);
  ASSERT_EQ(Save(path), "saved");
  WriteBytes(path, kOldFile);  // the user's save must change the file
  const std::string result = RunAs(kOtherUser, kOtherUser, [&] { return Save(path); });
  EXPECT_EQ(result, "saved");
  EXPECT_EQ(ReadBytes(path), NewFile());
  EXPECT_EQ(Attributes(path), before);
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

// An attribute that cannot be carried over to a new file (not permitted, or
// not supported there): the file is written in place and keeps them all.
struct TRefusedCase {
  const char* label;
  long call;
  int error;
  TAttributeCase file;
  friend void PrintTo(const TRefusedCase& c, std::ostream* os) { *os << c.label; }
};

class SaveWithRefusedAttribute : public testing::TestWithParam<TRefusedCase> {};

TEST_P(SaveWithRefusedAttribute, WritesInPlace) {
  const TRefusedCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  if (const std::string missing = Prepare(dir, c.file); !missing.empty()) GTEST_SKIP() << missing;
  const std::string before = Attributes(path);
  const unsigned long inode = InodeOf(path);
  const std::string result = RunInChild([&] {
    if (const std::string error = FailSyscalls({{c.call, c.error}}); !error.empty())
      return "NO FILTER: " + error;
    return Save(path);
  });
  if (result.rfind("NO FILTER", 0) == 0) GTEST_SKIP() << "cannot fail the call: " << result;
  EXPECT_EQ(result, "saved");
  EXPECT_EQ(ReadBytes(path), NewFile());
  EXPECT_EQ(Attributes(path), before);
  EXPECT_EQ(InodeOf(path), inode);
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveWithRefusedAttribute,
    testing::Values(
        TRefusedCase{
            .label = "SetNotPermitted",
            .call = SYS_fsetxattr,
            .error = EPERM,
            .file = {.label = "", .note = "n", .fileAcl = AclWithUser(6), .directoryAcl = ""}},
        TRefusedCase{.label = "SetNotSupported",
                     .call = SYS_fsetxattr,
                     .error = EOPNOTSUPP,
                     .file = {.label = "", .note = "n", .fileAcl = "", .directoryAcl = ""}},
        // The default ACL that a new file got cannot be taken off again.
        TRefusedCase{
            .label = "RemoveNotPermitted",
            .call = SYS_fremovexattr,
            .error = EPERM,
            .file = {.label = "", .note = "", .fileAcl = "", .directoryAcl = kDirectoryDefault}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
