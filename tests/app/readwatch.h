#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "base/fd.h"

// Tells when a file of a directory has been closed after reading (the
// program's load, and the first step of its save) or renamed into place
// (the save's last step), through inotify. Throws std::runtime_error when
// the directory cannot be watched. One thread.
class TReadWatch {
 public:
  explicit TReadWatch(const std::string& dir);
  // Waits for an event of mask (IN_CLOSE_NOWRITE, IN_MOVED_TO) on name,
  // passing over all others. False when the time runs out or the process pid
  // ends first.
  bool WaitFor(uint32_t mask, const std::string& name, pid_t pid,
               std::chrono::milliseconds timeout);

 private:
  TFd FFd;
};
