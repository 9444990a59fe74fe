#include "settings/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "base/fd.h"
#include "settings/streamerror.h"

namespace {

constexpr size_t kSuffixDigits = 16;
// A leftover unchanged for this long belongs to a save that ended without
// finishing (a killed process); a save in progress also holds its lock.
constexpr time_t kStaleSeconds = 60;

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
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

// Reserves room for size bytes from the file's start without changing its
// size or content, so that writing them cannot run out of space. Returns 0 or
// the error; a file system that cannot reserve counts as done. Where only a
// reservation that extends the file is to be had, the file may afterwards be
// longer (zeros at the end), and back at its old size after a failure.
int Reserve(int fd, size_t size) {
  if (size == 0) return 0;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return errno;
  struct stat before {};
  if (::fstat(fd, &before) != 0) return errno;
  const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (error == 0 || error == EOPNOTSUPP || error == EINVAL) return 0;
  if (::ftruncate(fd, before.st_size) != 0) return errno;
  return error;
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

std::string RandomSuffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  char text[kSuffixDigits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

// ".<name>." then 16 lower-case hex digits: a temporary file of a save of name.
bool IsTemporaryName(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + kSuffixDigits || entry.substr(0, prefix.size()) != prefix)
    return false;
  for (char c : entry.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

void RemoveStaleTemporaries(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return;  // best effort: nothing to tidy is no failure of the save
  const int dirFd = ::dirfd(dir);
  const std::string prefix = "." + name + ".";
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, prefix)) continue;
    TFd fd(
        ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || now - st.st_mtime <= kStaleSeconds) {
      continue;
    }
    // A writer still at work holds the lock; the name must still be this file.
    struct stat named {};
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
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

// Writes bytes to a new file beside target and renames it over target.
// old: the existing target's status, or nullptr when there is none.
TBeside WriteBeside(const std::string& target, std::string_view bytes, const struct stat* old,
                    TTempFile kind) {
  const std::string directory = DirectoryOf(target);
  const std::string stem = directory + "/." + NameOf(target) + ".";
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

  int error = 0;
  bool in_place = false;
  // Held until the file is complete, so that another copy's tidying leaves it.
  if (::flock(fd.Get(), LOCK_EX) != 0) error = errno;
  if (!error && old) {
    struct stat now {};
    if (::fstat(fd.Get(), &now) != 0) {
      error = errno;
    } else if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
               ::fchown(fd.Get(), old->st_uid, old->st_gid) != 0) {
      in_place = true;  // a rename would hand the file to another owner
    } else if (::fchmod(fd.Get(), old->st_mode & 07777) != 0) {
      error = errno;
    }
  }
  if (!error && !in_place) error = Reserve(fd.Get(), bytes.size());
  if (!error && !in_place && !(WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0)) error = errno;
  if (!error && !in_place && temp.empty()) error = LinkUnnamed(fd.Get(), stem, temp);
  if (!error && !in_place && !fd.Close()) error = errno;
  if (!error && !in_place && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error || in_place) {
    fd.Reset();
    if (!temp.empty()) ::unlink(temp.c_str());
    if (in_place) return TBeside::kWriteInPlace;
    return IsNoSpace(error) ? TBeside::kNoSpace : TBeside::kFailed;
  }
  SyncDirectory(directory);
  return TBeside::kDone;
}

}  // namespace

void ReplaceFileBytes(const std::string& path, std::string_view bytes, TTempFile temp) {
  std::string target = path;
  bool dangling_link = false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    } else {
      dangling_link = true;  // create the file where the link points, as an open would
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
  // First, so that the room they took is free for this save.
  RemoveStaleTemporaries(DirectoryOf(target), NameOf(target));

  if (!dangling_link && !(exists && st.st_nlink > 1)) {
    switch (WriteBeside(target, bytes, exists ? &st : nullptr, temp)) {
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

  // In place: reserve, overwrite from the start, then cut. Overwriting first
  // keeps a cut-short save loadable up to where it stopped.
  if (!existing.Valid()) {
    existing.Reset(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!existing.Valid()) throw EFCreateError(path);
  }
  if (Reserve(existing.Get(), bytes.size()) != 0 || !WriteAll(existing.Get(), bytes) ||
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
