#pragma once

// Owns one file descriptor and closes it when it goes out of scope, unless it
// was released first. Not shared between threads: whoever holds the TFd is the
// only one who may close it.
class TFd {
 public:
  explicit TFd(int fd = -1) noexcept : FFd(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& other) noexcept : FFd(other.Release()) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  int Get() const noexcept { return FFd; }
  bool Valid() const noexcept { return FFd >= 0; }
  // Gives the descriptor up without closing it.
  int Release() noexcept;
  // Closes the held descriptor (errors ignored) and takes fd.
  void Reset(int fd = -1) noexcept;
  // Closes now and tells whether close succeeded (a write-back error on some
  // file systems shows only here); the descriptor is gone either way.
  bool Close() noexcept;

 private:
  int FFd;
};
