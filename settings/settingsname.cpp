/*
 * Builds the settings path by cutting the program name at its last dot and appending the new
 * extension.
 */
#include "settings/settingsname.h"

std::string SettingsFileName(const std::string& program_path) {
  const size_t slash = program_path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = program_path.rfind('.');
  // A dot inside a directory name does not count: "/opt/v1.2/app" stays whole.
  const size_t stem_end = dot != std::string::npos && dot >= name_start ? dot : program_path.size();
  return program_path.substr(0, stem_end) + ".settings";
}
