#include "settings/settingsname.h"

#include <unistd.h>

#include <vector>

std::string ProgramFilePath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);  // possibly cut: try again with more room
  }
}

std::string SettingsFileName(const std::string& program_path) {
  const size_t slash = program_path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = program_path.rfind('.');
  const size_t stem_end = dot != std::string::npos && dot >= name_start ? dot : program_path.size();
  return program_path.substr(0, stem_end) + ".settings";
}
