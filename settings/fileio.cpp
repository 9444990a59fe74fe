#include "settings/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "settings/streamerror.h"

namespace {

// Closes on scope exit unless released.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and reports whether the close succeeded (it can report a
  // delayed write error).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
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
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

void SyncDirectory(const std::string& directory) {
  TFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());  // best effort: the rename itself is done
}

enum class TBeside { kDone, kWriteInPlace, kFailed };

// Writes bytes to a new file beside target and renames it over target.
// old: the existing target's status, or nullptr when there is none.
TBeside WriteBeside(const std::string& target, std::string_view bytes, const struct stat* old) {
  const std::string directory = DirectoryOf(target);
  const std::string stem = directory + "/." + NameOf(target) + ".";
  std::string temp;
  TFd fd;
  for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
    temp = stem + RandomSuffix();
    // O_EXCL also refuses a link planted under the name.
    fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666));
    if (fd.get() >= 0) break;
    if (errno == EEXIST) continue;
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENAMETOOLONG) {
      return TBeside::kWriteInPlace;
    }
    return TBeside::kFailed;
  }
  if (fd.get() < 0) return TBeside::kFailed;

  bool keep_in_place = false;
  bool ok = true;
  if (old) {
    struct stat now;
    ok = ::fstat(fd.get(), &now) == 0;
    if (ok && (now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
        ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
      keep_in_place = true;  // a rename would hand the file to another owner
    }
    ok = ok && (keep_in_place || ::fchmod(fd.get(), old->st_mode & 07777) == 0);
  }
  ok = ok && !keep_in_place && WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0 && fd.close() &&
       ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    fd.close();
    ::unlink(temp.c_str());
    return keep_in_place ? TBeside::kWriteInPlace : TBeside::kFailed;
  }
  SyncDirectory(directory);
  return TBeside::kDone;
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  // O_NONBLOCK: a FIFO at the path must not hang the open; it is refused below.
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw EFOpenError(path);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFOpenError(path);
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  return bytes;
}

void ReplaceFileBytes(const std::string& path, std::string_view bytes) {
  std::string target = path;
  bool dangling_link = false;
  struct stat st;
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
    existing.reset(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (existing.get() < 0) throw EFCreateError(path);
  }

  if (!dangling_link && !(exists && st.st_nlink > 1)) {
    switch (WriteBeside(target, bytes, exists ? &st : nullptr)) {
      case TBeside::kDone:
        return;
      case TBeside::kFailed:
        throw EFCreateError(path);
      case TBeside::kWriteInPlace:
        break;
    }
  }

  // In place: overwrite from the start, then cut. Overwriting first keeps a
  // cut-short save loadable up to where it stopped.
  if (existing.get() < 0) {
    existing.reset(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (existing.get() < 0) throw EFCreateError(path);
  }
  if (!WriteAll(existing.get(), bytes) ||
      ::ftruncate(existing.get(), static_cast<off_t>(bytes.size())) != 0 ||
      ::fsync(existing.get()) != 0 || !existing.close()) {
    throw EFCreateError(path);
  }
}

bool RegularFileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
