#pragma once

#include <string>

// The settings file that belongs to a program file: same directory (up to
// the last "/"), the name's extension (from its last ".") replaced by
// ".settings", or ".settings" appended when the name has no ".":
// "/opt/vx/vellxnet" -> "/opt/vx/vellxnet.settings", "other.exe" -> "other.settings".
std::string SettingsFileName(const std::string& programPath);
