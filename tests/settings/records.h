/*
 * Builds settings file bytes as plain strings for tests to load or compare with. Record lays out
 * one record, TextRecord and BinaryRecord fix its type byte, and SettingsFile puts the same 16
 * bytes before and after the joined records. The list functions return value bytes alone, with no
 * record around them.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Settings file bytes built by hand, independently of the store.

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

inline std::string Zeros(size_t n) {
  return std::string(n, '\0');
}

// The cast wraps modulo 2^32, so -1 becomes FF FF FF FF and 0x7FFFFFFF becomes FF FF FF 7F.
inline std::string LittleEndian32(int64_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  return Bytes({static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                static_cast<int>((u >> 16) & 0xFF), static_cast<int>(u >> 24)});
}

// "03" and 14 bytes 0x00: the header and the trailer.
inline std::string FileHeader() {
  return "03" + Zeros(14);
}

// One record; size overrides the DataSize field.
inline std::string Record(const std::string& name, const std::string& key_path, int type,
                          const std::string& data, std::optional<int64_t> size = std::nullopt) {
  // The fixed widths put the type at 4 + 24 + 64 = 92, DataSize at 93, the second tag at 97 and
  // the data at 101. Tests cut and patch records at these offsets. A name of 24 characters fills
  // its field and has no NUL after it.
  const std::string n = name.substr(0, 24);
  const std::string k = key_path.substr(0, 64);
  return "||++" + n + Zeros(24 - n.size()) + k + Zeros(64 - k.size()) + static_cast<char>(type) +
         LittleEndian32(size ? *size : static_cast<int64_t>(data.size())) + "||->" + data;
}

// The NUL counts in DataSize: the text "1" gives 2.
inline std::string TextRecord(const std::string& name, const std::string& key,
                              const std::string& text) {
  return Record(name, key, 1, text + '\0');
}

inline std::string BinaryRecord(const std::string& name, const std::string& key,
                                const std::string& data) {
  return Record(name, key, 2, data);
}

inline std::string SettingsFile(const std::string& records) {
  return FileHeader() + records + FileHeader();
}

// The list value of lines that are ASCII and shorter than 256 bytes.
inline std::string ShortLinesValue(const std::vector<std::string>& lines) {
  // 8 and 18 are the lengths of the names that follow them.
  std::string out = "TListBoxStrings" + Zeros(17) + "03" + "TPF0" + Bytes({8}) + "TCarrier" +
                    Bytes({0, 18}) + "Persistent.Strings" + Bytes({1});
  for (const std::string& line : lines) out += Bytes({6, static_cast<int>(line.size())}) + line;
  return out + Zeros(3);
}

inline std::string ShortLinesValue(std::initializer_list<std::string> lines) {
  return ShortLinesValue(std::vector<std::string>(lines));
}

inline std::string EmptyListValue() {
  return "EMPTY" + Zeros(27) + "03";
}
