#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Bytes in memory read front to back, never past their end: a read that asks
// for more than is left reads nothing and stays where it was (nullopt or
// false). The decoders of the settings file and of the list value read
// through it. The bytes must outlive the reader and the runs it hands out.
// One thread.
class TByteReader {
 public:
  explicit TByteReader(std::string_view bytes) : FBytes(bytes) {}

  // Bytes between the read position and the end.
  uint64_t Left() const { return FBytes.size() - FPosition; }
  // Copies exactly n bytes into into and moves on, as TFileReader reads.
  bool Read(void* into, size_t n);
  // The next byte, without moving on.
  std::optional<unsigned char> Peek() const;
  std::optional<unsigned char> Byte();
  // The next count bytes.
  std::optional<std::string_view> Bytes(size_t count);
  // A signed 32-bit little-endian integer.
  std::optional<int32_t> Int32();
  // A run led by its length in one byte.
  std::optional<std::string_view> ShortString();

 private:
  std::string_view FBytes;
  size_t FPosition = 0;  // of the next byte handed out
};
