#pragma once

#include <cstdint>
#include <string>

// 32-bit integers as the settings file stores them: four bytes, least
// significant first, two's complement.

inline void AppendInt32Le(std::string& out, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Reads four bytes at p; the caller has checked that they are there.
inline int32_t ReadInt32Le(const char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return static_cast<int32_t>(u);
}

// Reads two bytes at p as an unsigned 16-bit unit (UTF-16LE text).
inline char16_t ReadUnit16Le(const char* p) {
  return static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                               static_cast<unsigned char>(p[1]) << 8);
}
