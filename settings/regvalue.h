#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One value of the settings store. ValueName, KeyPath, ValueType and DataSize
// have the order and widths of bytes 4 to 96 of a file record.
struct TRegValue {
  static constexpr int kNameSize = 24;     // at most 23 characters, then NULs
  static constexpr int kKeyPathSize = 64;  // at most 63 characters, then NULs
  static constexpr uint8_t kText = 1;
  static constexpr uint8_t kBinary = 2;

  std::array<char, kNameSize> ValueName{};
  std::array<char, kKeyPathSize> KeyPath{};  // normalised
  uint8_t ValueType = 0;  // kText, kBinary, or another type carried through unread
  int32_t DataSize = 0;
  std::vector<unsigned char> Data;  // exactly DataSize bytes
};
