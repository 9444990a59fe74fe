#include "tests/settings/testfiles.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  // mkdtemp writes the chosen name over the X characters, so it needs a string it may change.
  std::string pattern = (fs::temp_directory_path() / "vxsettings.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TTempDir::~TTempDir() {
  // File system errors go into ec, because an exception that leaves a destructor ends the program.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Done before the iterator steps on, since the next increment enters this directory and needs
    // the right to read it.
    if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  fs::remove_all(path_, ec);
}

std::string TTempDir::Listing() const {
  return DirectoryListing(path_);
}

std::string DirectoryListing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  // For an empty file nothing is inserted and out goes into a failed state, but str() still
  // returns the empty string.
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void SetMode(const std::string& path, unsigned mode) {
  if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod failed on " + path);
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("stat failed on " + path);
  // Keeps the permission, set-id and sticky bits and drops the file type that shares the field.
  return st.st_mode & 07777;
}

unsigned long InodeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("stat failed on " + path);
  return st.st_ino;
}

void GiveToUnprivileged(const std::string& path) {
  if (::geteuid() == 0 && ::chown(path.c_str(), 65534, 65534) != 0) {
    throw std::runtime_error("chown failed on " + path);
  }
}

namespace {

std::string RunCaught(const std::function<std::string()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
}

constexpr unsigned kNobody = 65534;

// Runs body in a forked child, as uid and gid when drop is set.
std::string RunForked(const std::function<std::string()>& body, bool drop, unsigned uid = kNobody,
                      unsigned gid = kNobody) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(fds[0]);
    const bool dropped =
        !drop || (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0);
    std::string result = dropped ? RunCaught(body) : "UNPRIVILEGED FAILED";
    size_t done = 0;
    while (done < result.size()) {
      ssize_t n = ::write(fds[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0)
    result.append(chunk, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "CHILD DIED";
  return result;
}

}  // namespace

std::string RunUnprivileged(const std::function<std::string()>& body) {
  return ::geteuid() != 0 ? RunCaught(body) : RunForked(body, true);
}

std::string RunAs(unsigned uid, unsigned gid, const std::function<std::string()>& body) {
  return RunForked(body, true, uid, gid);
}

std::string RunInChild(const std::function<std::string()>& body) {
  return RunForked(body, false);
}

std::string RunOnTmpfs(size_t bytes, const std::function<std::string(const std::string&)>& body) {
  // Lives in the parent, so the directory is removed after the child has ended.
  TTempDir mountPoint;
  const std::string where = mountPoint.path();
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  return RunInChild([&] {
    // The order matters: first a mount namespace of its own, then private propagation so that
    // nothing spreads back to the parent's mounts, then the mount itself.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return std::string("NO TMPFS: ") + std::strerror(errno);
    }
    return body(where);
  });
}

void SetAge(const std::string& path, int seconds) {
  const timespec now{::time(nullptr) - seconds, 0};
  const timespec times[2] = {now, now};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("utimensat failed on " + path);
}
