/*
 * Asks the kernel for the running program's path once and keeps the answer, even an empty one.
 */
#include "base/programpath.h"

#include <unistd.h>

#include <vector>

namespace {

std::string ReadProgramFilePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts without an error, so a completely filled buffer counts as cut: 256 bytes are
    // retried with 512.
    if (static_cast<size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);  // possibly cut: try again with more room
  }
}

}  // namespace

const std::string& ProgramFilePath() {
  static const std::string path = ReadProgramFilePath();
  return path;
}
