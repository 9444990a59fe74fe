#include "settings/bytereader.h"

#include <cstring>

#include "base/littleendian.h"

bool TByteReader::Read(void* into, size_t n) {
  const std::optional<std::string_view> run = Bytes(n);
  if (!run) return false;
  // into may be null for n == 0, which memcpy does not allow.
  if (n > 0) std::memcpy(into, run->data(), n);
  return true;
}

std::optional<unsigned char> TByteReader::Peek() const {
  if (FPosition >= FBytes.size()) return std::nullopt;
  return static_cast<unsigned char>(FBytes[FPosition]);
}

std::optional<unsigned char> TByteReader::Byte() {
  const std::optional<unsigned char> next = Peek();
  if (next) ++FPosition;
  return next;
}

std::optional<std::string_view> TByteReader::Bytes(size_t count) {
  if (count > Left()) return std::nullopt;
  const std::string_view run = FBytes.substr(FPosition, count);
  FPosition += count;
  return run;
}

std::optional<int32_t> TByteReader::Int32() {
  const std::optional<std::string_view> run = Bytes(4);
  if (!run) return std::nullopt;
  return ReadInt32Le(run->data());
}

std::optional<std::string_view> TByteReader::ShortString() {
  const size_t start = FPosition;
  const std::optional<unsigned char> length = Byte();
  if (!length) return std::nullopt;
  const std::optional<std::string_view> run = Bytes(*length);
  if (!run) FPosition = start;
  return run;
}
