#include "settings/settingsname.h"

std::string SettingsFileName(const std::string& programPath) {
  const size_t slash = programPath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = programPath.rfind('.');
  const size_t stemEnd = dot != std::string::npos && dot >= nameStart ? dot : programPath.size();
  return programPath.substr(0, stemEnd) + ".settings";
}
