#pragma once

#include <dirent.h>

#include <chrono>
#include <string>
#include <thread>

// Bytes from hex pairs: Hex("FF FD 18").
inline std::string Hex(const char* text) {
  std::string bytes;
  std::string pair;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') continue;
    pair += *p;
    if (pair.size() == 2) {
      bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
      pair.clear();
    }
  }
  return bytes;
}

// Entries of a /proc directory: open descriptors (/proc/self/fd), threads (/proc/self/task).
inline int CountEntries(const char* path) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

inline int OpenFds() {
  return CountEntries("/proc/self/fd");
}
inline int ThreadCount() {
  return CountEntries("/proc/self/task");
}

// The count once it has come back to expected, or its last value when bound has passed: a
// joined thread or a closed descriptor can stay listed in /proc for a moment.
inline int SettledCount(int (*count)(), int expected,
                        std::chrono::milliseconds bound = std::chrono::seconds(2)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  int now = count();
  while (now != expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    now = count();
  }
  return now;
}
