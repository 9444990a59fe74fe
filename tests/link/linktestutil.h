#pragma once

#include <dirent.h>

#include <string>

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
