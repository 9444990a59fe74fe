#include "settings/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>

#include "base/fd.h"
#include "settings/streamerror.h"

namespace {

constexpr size_t kSuffixDigits = 16;
// A leftover unchanged for this long belongs to a save that ended without
// finishing (a killed process); a save in progress also holds its lock.
constexpr time_t kStaleSeconds = 60;
// Where no lock can be taken, nothing shows a save still at work (stalled on
// a slow server, say, or on another machine whose clock differs): only a
// leftover unchanged this long counts as stale then.
constexpr time_t kStaleUnlockedSeconds = 3600;
// Reserve's answer where the file system cannot reserve room.
constexpr int kNoReservation = -1;

bool WriteAll(int fd, std::string_view bytes, size_t at = 0) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool IsNoSpace(int error) {
  return error == ENOSPC || error == EDQUOT;
}

bool CannotReserve(int error) {
  return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// Reserves room for size bytes from the file's start without changing its
// content, so that writing them cannot run out of space. Returns 0, the
// error, or kNoReservation where the file system cannot reserve (ext2, NFSv3,
// many FUSE file systems). Where only a reservation that extends the file is
// to be had, the file may afterwards be longer (zeros at the end), and is
// back at its old size after a failure. Never reads the file: the descriptor
// may be write-only.
int Reserve(int fd, size_t size) {
  if (size == 0) return 0;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
  if (!CannotReserve(errno)) return errno;
  struct stat before {};
  if (::fstat(fd, &before) != 0) return errno;
  if (::fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0) return 0;
  const int error = errno;
  if (CannotReserve(error)) return kNoReservation;
  if (::ftruncate(fd, before.st_size) != 0) return errno;
  return error;
}

// Before bytes overwrite a file of oldSize bytes in place: takes the room
// they need beyond its end, so that a full disk fails before one old byte is
// overwritten. Where nothing can be reserved, the bytes beyond the old end
// are written (and flushed) first; the old bytes before them stay whole.
// False, with the file at its old size, when there is no room.
bool MakeRoom(int fd, std::string_view bytes, size_t oldSize) {
  if (bytes.size() <= oldSize) return true;
  const int reserved = Reserve(fd, bytes.size());
  if (reserved == 0) return true;
  if (reserved != kNoReservation) return false;
  if (WriteAll(fd, bytes.substr(oldSize), oldSize) && ::fdatasync(fd) == 0) return true;
  (void)!::ftruncate(fd, static_cast<off_t>(oldSize));
  return false;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The longest name the directory's file system takes.
size_t NameLimit(const std::string& directory) {
  const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

std::string Hex16(uint64_t value) {
  char text[kSuffixDigits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string RandomSuffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  return Hex16(generator());
}

// 64-bit FNV-1a: the same in every build, so that every copy of the program
// finds the same shortened name.
uint64_t NameHash(std::string_view name) {
  uint64_t hash = 0xcbf29ce484222325;
  for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3;
  return hash;
}

// What the temporary names of a save of name start with, each followed by
// 16 random hex digits: ".<name>." where that fits in limit bytes, else
// ".<name cut short>.<its hash as 16 hex digits>~", whose "~" stands where
// a name of the first form has a ".", so that no other name's temporary
// files look alike. Empty when not even that fits.
std::string TemporaryStem(const std::string& name, size_t limit) {
  if (name.size() + 2 + kSuffixDigits <= limit) return "." + name + ".";
  constexpr size_t kShortForm = 3 + 2 * kSuffixDigits;
  if (limit < kShortForm) return "";
  size_t cut = std::min(name.size(), limit - kShortForm);
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
    --cut;  // not inside a UTF-8 character
  return "." + name.substr(0, cut) + "." + Hex16(NameHash(name)) + "~";
}

// The stem then 16 lower-case hex digits: a temporary file of that save.
bool IsTemporaryName(std::string_view entry, std::string_view stem) {
  if (entry.size() != stem.size() + kSuffixDigits || entry.substr(0, stem.size()) != stem)
    return false;
  for (char c : entry.substr(stem.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

void RemoveStaleTemporaries(const std::string& directory, const std::string& stem) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return;  // best effort: nothing to tidy is no failure of the save
  const int dirFd = ::dirfd(dir);
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, stem)) continue;
    TFd fd(
        ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || now - st.st_mtime <= kStaleSeconds) {
      continue;
    }
    // A writer still at work holds the lock. Where locks cannot be had at
    // all, the file's age alone must tell.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 &&
        (errno == EWOULDBLOCK || now - st.st_mtime <= kStaleUnlockedSeconds)) {
      continue;
    }
    // The name must still be this file.
    struct stat named {};
    if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == st.st_dev && named.st_ino == st.st_ino) {
      ::unlinkat(dirFd, entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

void SyncDirectory(const std::string& directory) {
  TFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Valid()) ::fsync(fd.Get());  // best effort: the rename itself is done
}

using TAttributes = std::map<std::string, std::string>;

// Reads a list or a value whose size may change between the two calls of
// get (nullptr and 0 ask for the size).
template <typename TGet>
bool ReadSized(std::string& out, TGet get) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    const ssize_t read = get(out.data(), out.size());
    if (read >= 0) {
      out.resize(static_cast<size_t>(read));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The extended attributes of the file, the POSIX ACL among them, by name.
// False when they cannot be read; a file system without them gives none.
bool ReadAttributes(int fd, TAttributes& attributes) {
  std::string names;
  if (!ReadSized(names, [fd](char* into, size_t size) { return ::flistxattr(fd, into, size); }))
    return errno == EOPNOTSUPP;
  for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const std::string name = names.c_str() + at;
    std::string value;
    if (ReadSized(value, [&](void* into, size_t size) {
          return ::fgetxattr(fd, name.c_str(), into, size);
        })) {
      attributes[name] = value;
    } else if (errno != ENODATA) {  // ENODATA: removed meanwhile
      return false;
    }
  }
  return true;
}

// Gives the file to exactly the extended attributes of the file from: sets
// those that differ and removes those that from lacks (such as an ACL that
// the new file took from the directory's default). False when one cannot be
// read, set or removed.
bool CopyAttributes(int from, int to) {
  TAttributes wanted, present;
  if (!ReadAttributes(from, wanted) || !ReadAttributes(to, present)) return false;
  for (const auto& [name, value] : wanted) {
    const auto it = present.find(name);
    if ((it == present.end() || it->second != value) &&
        ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
      return false;
  }
  for (const auto& [name, value] : present) {
    if (!wanted.count(name) && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
      return false;
  }
  return true;
}

enum class TBeside { kDone, kWriteInPlace, kNoSpace, kFailed };

TBeside Classify(int error) {
  if (IsNoSpace(error)) return TBeside::kNoSpace;
  if (error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG)
    return TBeside::kWriteInPlace;
  return TBeside::kFailed;
}

// Names the complete unnamed file fd as a temporary file stem<suffix>.
int LinkUnnamed(int fd, const std::string& stem, std::string& temp) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = stem + RandomSuffix();
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // Without /proc only the privileged form is left.
    if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != EEXIST) break;
  }
  const int error = errno;
  temp.clear();
  return error;
}

// The file that a save replaces: its status and a descriptor open on it.
struct TOldFile {
  const struct stat& st;
  int fd;
};

// Writes bytes to a new file beside target and renames it over target.
// old: the existing target, or nullptr when there is none.
TBeside WriteBeside(const std::string& target, std::string_view bytes, const TOldFile* old,
                    const std::string& tempStem, TTempFile kind) {
  const std::string directory = DirectoryOf(target);
  const std::string stem = directory + "/" + tempStem;
  const mode_t mode = old ? 0600 : 0666;
  std::string temp;  // the file's name once it has one
  TFd fd;
  if (kind == TTempFile::Unnamed) {
    fd.Reset(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    // EISDIR: a kernel that does not know O_TMPFILE; the others: a file
    // system without unnamed files.
    if (!fd.Valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return Classify(errno);
  }
  for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
    temp = stem + RandomSuffix();
    // O_EXCL also refuses a link planted under the name.
    fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.Valid() && errno != EEXIST) return Classify(errno);
  }
  if (!fd.Valid()) return TBeside::kFailed;

  // Held until the file is complete, so that another copy's tidying leaves
  // it. Where the file system has no locks the tidying goes by age alone.
  (void)::flock(fd.Get(), LOCK_EX | LOCK_NB);
  int error = 0;
  bool inPlace = false;
  if (old) {
    struct stat now {};
    if (::fstat(fd.Get(), &now) != 0) {
      error = errno;
    } else if ((now.st_uid != old->st.st_uid || now.st_gid != old->st.st_gid) &&
               ::fchown(fd.Get(), old->st.st_uid, old->st.st_gid) != 0) {
      inPlace = true;  // a rename would hand the file to another owner
    }
  }
  if (!error && !inPlace) {
    const int reserved = Reserve(fd.Get(), bytes.size());
    if (reserved != kNoReservation) error = reserved;
  }
  if (!error && !inPlace && !WriteAll(fd.Get(), bytes)) error = errno;
  // After the write, which may clear set-id bits and file capabilities.
  if (!error && !inPlace && old) {
    if (!CopyAttributes(old->fd, fd.Get())) {
      inPlace = true;  // a rename would drop what the operator set on the file
    } else if (::fchmod(fd.Get(), old->st.st_mode & 07777) != 0) {
      error = errno;
    }
  }
  if (!error && !inPlace && ::fsync(fd.Get()) != 0) error = errno;
  if (!error && !inPlace && temp.empty()) {
    error = LinkUnnamed(fd.Get(), stem, temp);
    // The file cannot be named here; the file itself can still be written.
    if (error && !IsNoSpace(error)) {
      error = 0;
      inPlace = true;
    }
  }
  if (!error && !inPlace && !fd.Close()) error = errno;
  if (!error && !inPlace && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error || inPlace) {
    fd.Reset();
    if (!temp.empty()) ::unlink(temp.c_str());
    if (inPlace) return TBeside::kWriteInPlace;
    return IsNoSpace(error) ? TBeside::kNoSpace : TBeside::kFailed;
  }
  SyncDirectory(directory);
  return TBeside::kDone;
}

}  // namespace

void ReplaceFileBytes(const std::string& path, std::string_view bytes, TTempFile temp) {
  std::string target = path;
  bool danglingLink = false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    } else {
      danglingLink = true;  // create the file where the link points, as an open would
    }
  }

  TFd existing;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    // Also a file that a rename could replace must be writable itself: the
    // owner's read-only mark holds.
    if (!S_ISREG(st.st_mode)) throw EFCreateError(path);
    existing.Reset(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!existing.Valid()) throw EFCreateError(path);
  }
  const std::string directory = DirectoryOf(target);
  const std::string name = NameOf(target);
  const size_t limit = NameLimit(directory);
  if (name.size() > limit) throw EFCreateError(path);  // no file can have that name
  const std::string tempStem = TemporaryStem(name, limit);
  // First, so that the room they took is free for this save.
  if (!tempStem.empty()) RemoveStaleTemporaries(directory, tempStem);

  if (!danglingLink && !(exists && st.st_nlink > 1) && !tempStem.empty()) {
    const TOldFile old{st, existing.Get()};
    switch (WriteBeside(target, bytes, exists ? &old : nullptr, tempStem, temp)) {
      case TBeside::kDone:
        return;
      case TBeside::kFailed:
        throw EFCreateError(path);
      case TBeside::kNoSpace:
        // No room for a second copy: the file's own room may do.
        if (!exists || bytes.size() > static_cast<uint64_t>(st.st_size)) throw EFCreateError(path);
        break;
      case TBeside::kWriteInPlace:
        break;
    }
  }

  // In place: make room, overwrite from the start, then cut. Overwriting
  // first keeps a cut-short save loadable up to where it stopped.
  if (!existing.Valid()) {
    existing.Reset(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!existing.Valid()) throw EFCreateError(path);
  }
  struct stat now {};
  if (::fstat(existing.Get(), &now) != 0 ||
      !MakeRoom(existing.Get(), bytes, static_cast<size_t>(now.st_size)) ||
      !WriteAll(existing.Get(), bytes) ||
      ::ftruncate(existing.Get(), static_cast<off_t>(bytes.size())) != 0 ||
      ::fsync(existing.Get()) != 0 || !existing.Close()) {
    throw EFCreateError(path);
  }
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool RegularFileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
