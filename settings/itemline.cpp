/*
 * Skips index semicolons, then narrows the field from both ends before copying it.
 */
#include "settings/itemline.h"

std::string ItemField(const std::string& line, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    size_t semicolon = line.find(';', start);
    if (semicolon == std::string::npos) return std::string();
    start = semicolon + 1;
  }
  size_t end = line.find(';', start);
  if (end == std::string::npos) end = line.size();
  // Without the cast, bytes from 128 up would be negative where char is signed and count as blank.
  auto blank = [&](size_t i) { return static_cast<unsigned char>(line[i]) <= 32; };
  while (start < end && blank(start)) ++start;
  while (end > start && blank(end - 1)) --end;
  return line.substr(start, end - start);
}
