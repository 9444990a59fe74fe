#pragma once

#include <functional>
#include <string>
#include <string_view>

// Real files and directories for the settings tests.

// A fresh directory under the test temp directory, removed with everything
// in it (write bits restored first) when the object goes.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // DirectoryListing of the directory.
  std::string Listing() const;

 private:
  std::string path_;
};

// Names in dir, hidden ones too, sorted, "." and ".." left out, one blank
// between two.
std::string DirectoryListing(const std::string& dir);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);
void SetMode(const std::string& path, unsigned mode);
unsigned ModeOf(const std::string& path);
unsigned long InodeOf(const std::string& path);
// Hands the file to the user RunUnprivileged runs as (when that is another
// user than this process).
void GiveToUnprivileged(const std::string& path);

// Runs body without the power to override file permissions: in this process
// when it is not root; as root in a forked child that drops to uid and gid
// 65534 ("nobody"), so that files made read-only really refuse writes. The
// body's result (or "exception: <message>" when it throws) comes back as
// text; "UNPRIVILEGED FAILED" when the child could not drop its rights.
// Paths the body uses must be reachable for uid 65534.
std::string RunUnprivileged(const std::function<std::string()>& body);

// Runs body in a forked child that has dropped to uid and gid (no
// supplementary groups); returns its result like RunUnprivileged. Needs
// root.
std::string RunAs(unsigned uid, unsigned gid, const std::function<std::string()>& body);

// Runs body in a forked child (for limits that must not touch the test
// process) and returns its result like RunUnprivileged.
std::string RunInChild(const std::function<std::string()>& body);

// Runs body in a forked child with a fresh tmpfs of the given size mounted
// on a directory of its own, which body receives. The mount lives in the
// child's private mount namespace and goes with it. Returns body's result, or
// "NO TMPFS: <reason>" where the mount is not allowed (needs root).
std::string RunOnTmpfs(size_t bytes, const std::function<std::string(const std::string&)>& body);

// Sets the file's last change back by seconds (links not followed).
void SetAge(const std::string& path, int seconds);
