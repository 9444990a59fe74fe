#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/regvalue.h"

// The settings store: the values of one settings file in memory, found by name
// under the current key path. Texts are byte strings, stored as they are.
//
// File layout, little-endian, no padding anywhere:
//   0        16  header: "03" then 14 bytes 0x00
//   16       ..  the records in store order, each 101 + DataSize bytes:
//                  0   4  "||++"
//                  4  24  ValueName, NUL-terminated, zero-filled
//                 28  64  KeyPath, normalised, NUL-terminated, zero-filled
//                 92   1  ValueType: 1 text, 2 binary, any other carried through
//                 93   4  DataSize, signed 32-bit
//                 97   4  "||->"
//                101  ..  Data, DataSize bytes (a text: its bytes and one NUL)
//   size-16  16  the header again as trailer
//
// Names count their first 23 bytes (up to a NUL); names and key paths compare
// ignoring the case of ASCII letters only. One thread; no locks.
class TRegFile {
 public:
  TRegFile() = default;
  ~TRegFile();
  TRegFile(const TRegFile&) = delete;
  TRegFile& operator=(const TRegFile&) = delete;

  // Collapses every run of backslashes to one, drops one leading and one
  // trailing backslash, then keeps the first 63 bytes (so the result may end
  // in a backslash). Bytes from a NUL on are dropped first.
  static std::string NormalizeKeyPath(std::string_view keyPath);

  void SetKeyPath(const std::string& keyPath);
  std::string KeyPath() const;

  // Clear, then reads the file record by record as LoadFromBytes takes an
  // image: the header, then each record's tag, head, data tag and data in
  // turn, up to the first record that is not whole. A DataSize beyond the
  // end of the file is found from the file's size, before its data is read;
  // nothing behind the last whole record is read. Throws EFOpenError when the
  // file cannot be opened, is no regular file (a FIFO, a device, a
  // directory), or a read fails; the store is then empty.
  void LoadFromFile(const std::string& path);
  // Replaces the file with the whole store (see ReplaceFileBytes: the old
  // file is kept intact when the new one cannot be written completely).
  // Throws EFCreateError. The store does not change.
  void SaveToFile(const std::string& path) const;

  // Clear, then takes the records of a file image: none unless it has 16 bytes
  // and starts with "03"; then records up to the first one that is not whole
  // (tag, 93-byte head, data tag, 0 <= DataSize <= bytes left, data). Each
  // record head read makes its key path current. Never throws but bad_alloc.
  void LoadFromBytes(std::string_view bytes);
  std::string SaveToBytes() const;

  bool ValueExists(const std::string& name) const;
  // A text record's bytes up to the first NUL; empty for anything else.
  std::string ReadString(const std::string& name) const;
  // Rewrites the value as a text record at the end of the list.
  void WriteString(const std::string& name, const std::string& text);
  // DataSize of the record whatever its type; 0 when there is none.
  int32_t GetDataSize(const std::string& name) const;
  // For a binary record with data: copies min(DataSize, bufferSize) bytes
  // (none for a bufferSize <= 0) and returns DataSize; otherwise 0.
  int32_t ReadBinaryData(const std::string& name, void* buffer, int32_t bufferSize) const;
  // Rewrites the value as a binary record holding a copy of size bytes, at
  // the end of the list. buffer may be null when size is 0; a negative size
  // counts as 0.
  void WriteBinaryData(const std::string& name, const void* buffer, int32_t size);
  // Removes the first record of that name under the current key path.
  bool DeleteValue(const std::string& name);
  // Removes every record; the current key path stays.
  void Clear();

  // The records in file order, whatever their key path.
  int Count() const { return static_cast<int>(FValues.size()); }
  const TRegValue& Value(int index) const { return FValues.at(static_cast<size_t>(index)); }

 private:
  // First record of that name under the current key path, or null.
  const TRegValue* FindValue(const std::string& name) const;
  // Appends a record with the name (cut to 23 bytes) and the current key path.
  TRegValue& AddValue(std::string_view name);
  // The load of LoadFromFile and LoadFromBytes from a source that has
  // Left() and Read(into, n) (exactly n bytes, or false).
  template <typename TSource>
  void LoadRecords(TSource& source);

  std::vector<TRegValue> FValues;
  std::array<char, TRegValue::kKeyPathSize> FKeyPath{};
};
