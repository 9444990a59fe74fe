#include "settings/regfile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "base/asciitext.h"
#include "base/exception.h"
#include "base/littleendian.h"
#include "settings/bytereader.h"
#include "settings/fileio.h"
#include "settings/filereader.h"

namespace {

constexpr size_t kFileHeaderSize = 16;
// The length is passed explicitly because a view built from the bare literal would stop at the
// first NUL, after two bytes.
constexpr std::string_view kFileHeader("03\0\0\0\0\0\0\0\0\0\0\0\0\0\0", kFileHeaderSize);
constexpr std::string_view kRecordTag = "||++";
constexpr std::string_view kDataTag = "||->";
constexpr size_t kHeadSize = TRegValue::kNameSize + TRegValue::kKeyPathSize + 1 + 4;  // 93

std::string_view UpToNul(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// The name as lookups and new records see it: up to a NUL, at most 23 bytes.
std::string_view LookupName(std::string_view name) {
  return UpToNul(name).substr(0, TRegValue::kNameSize - 1);
}

template <size_t N>
std::string_view FieldText(const std::array<char, N>& field) {
  return UpToNul(std::string_view(field.data(), N));
}

// Filling first clears leftovers of a longer earlier text. Copying at most N - 1 bytes keeps the
// last byte NUL, so 70 bytes put into the 64-byte key path leave 63.
template <size_t N>
void SetField(std::array<char, N>& field, std::string_view text) {
  field.fill('\0');
  std::copy_n(text.data(), std::min(text.size(), N - 1), field.data());
}

}  // namespace

TRegFile::~TRegFile() {
  Clear();
}

std::string TRegFile::NormalizeKeyPath(std::string_view keyPath) {
  keyPath = UpToNul(keyPath);
  std::string out;
  out.reserve(keyPath.size());
  for (char c : keyPath) {
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out.push_back(c);
  }
  if (!out.empty() && out.front() == '\\') out.erase(0, 1);
  if (!out.empty() && out.back() == '\\') out.pop_back();
  if (out.size() > TRegValue::kKeyPathSize - 1) out.resize(TRegValue::kKeyPathSize - 1);
  return out;
}

void TRegFile::SetKeyPath(const std::string& keyPath) {
  SetField(FKeyPath, NormalizeKeyPath(keyPath));
}

std::string TRegFile::KeyPath() const {
  return std::string(FieldText(FKeyPath));
}

void TRegFile::LoadFromFile(const std::string& path) {
  Clear();
  try {
    TFileReader file(path);
    LoadRecords(file);
  } catch (...) {
    Clear();  // a read that failed part way hands back nothing
    throw;
  }
}

void TRegFile::SaveToFile(const std::string& path) const {
  // The image is complete before ReplaceFileBytes is called, so running out of memory while
  // building it leaves the file untouched.
  ReplaceFileBytes(path, SaveToBytes());
}

void TRegFile::LoadFromBytes(std::string_view bytes) {
  Clear();
  TByteReader image(bytes);
  LoadRecords(image);
}

// A template, so that file and image follow the same acceptance rules. Damage is not reported: the
// loop ends and the records already added stay.
template <typename TSource>
void TRegFile::LoadRecords(TSource& source) {
  char header[kFileHeaderSize];
  // All 16 bytes must be present, but only the first two are compared.
  if (!source.Read(header, sizeof header) ||
      std::string_view(header, 2) != kFileHeader.substr(0, 2))
    return;
  while (source.Left() > 0) {
    char tag[4];
    // This is also the normal end of a file: the trailer starts with "03", not the record tag.
    if (!source.Read(tag, sizeof tag) || std::string_view(tag, sizeof tag) != kRecordTag) break;
    char head[kHeadSize];
    if (!source.Read(head, sizeof head)) break;
    // Must come before AddValue, which stamps the current key path on the new record.
    SetKeyPath(std::string(
        UpToNul(std::string_view(head + TRegValue::kNameSize, TRegValue::kKeyPathSize))));
    const std::string_view name = UpToNul(std::string_view(head, TRegValue::kNameSize));
    const uint8_t type = static_cast<uint8_t>(head[TRegValue::kNameSize + TRegValue::kKeyPathSize]);
    const int32_t size = ReadInt32Le(head + TRegValue::kNameSize + TRegValue::kKeyPathSize + 1);
    if (!source.Read(tag, sizeof tag) || std::string_view(tag, sizeof tag) != kDataTag) break;
    // Checked against the size before anything is allocated or read.
    if (size < 0 || static_cast<uint64_t>(size) > source.Left()) break;
    std::vector<unsigned char> data(static_cast<size_t>(size));
    if (!source.Read(data.data(), data.size())) break;
    // Added only once the data has been read in full, so a truncated record leaves no entry
    // behind.
    TRegValue& value = AddValue(name);
    value.ValueType = type;
    value.DataSize = size;
    value.Data = std::move(data);
  }
}

std::string TRegFile::SaveToBytes() const {
  // Header and trailer take 32 bytes, which is the whole image of an empty store. One record with
  // 5 data bytes makes it 32 + 101 + 5 = 138.
  size_t total = 2 * kFileHeader.size();
  for (const TRegValue& value : FValues) {
    total += kRecordTag.size() + kHeadSize + kDataTag.size() + value.Data.size();
  }
  std::string out;
  out.reserve(total);
  out.append(kFileHeader);
  for (const TRegValue& value : FValues) {
    out.append(kRecordTag);
    // Writes the full fixed-width arrays, padding included, since the reader finds fields by
    // offset.
    out.append(value.ValueName.data(), value.ValueName.size());
    out.append(value.KeyPath.data(), value.KeyPath.size());
    out.push_back(static_cast<char>(value.ValueType));
    AppendInt32Le(out, value.DataSize);
    out.append(kDataTag);
    out.append(reinterpret_cast<const char*>(value.Data.data()), value.Data.size());
  }
  out.append(kFileHeader);
  return out;
}

const TRegValue* TRegFile::FindValue(const std::string& name) const {
  const std::string_view wanted = LookupName(name);
  const std::string_view keyPath = FieldText(FKeyPath);
  for (const TRegValue& value : FValues) {
    if (SameAsciiText(FieldText(value.ValueName), wanted) &&
        SameAsciiText(FieldText(value.KeyPath), keyPath)) {
      return &value;
    }
  }
  return nullptr;
}

TRegValue& TRegFile::AddValue(std::string_view name) {
  TRegValue& value = FValues.emplace_back();
  SetField(value.ValueName, LookupName(name));
  value.KeyPath = FKeyPath;
  return value;
}

bool TRegFile::ValueExists(const std::string& name) const {
  return FindValue(name) != nullptr;
}

std::string TRegFile::ReadString(const std::string& name) const {
  const TRegValue* value = FindValue(name);
  if (!value || value->ValueType != TRegValue::kText || value->DataSize == 0) return std::string();
  const char* data = reinterpret_cast<const char*>(value->Data.data());
  return std::string(UpToNul(std::string_view(data, value->Data.size())));
}

void TRegFile::WriteString(const std::string& name, const std::string& text) {
  // Leaves room for the closing NUL in a signed 32-bit DataSize, and comes before the deletion so
  // that a refused text keeps the old value.
  if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw EOutOfResources("Value too large");
  }
  DeleteValue(name);
  const std::string_view stored = UpToNul(text);
  TRegValue& value = AddValue(name);
  value.ValueType = TRegValue::kText;
  // Counts the full text even when it holds a NUL: "ab", NUL, "cd" gives DataSize 6, stored as
  // "ab" and four zero bytes.
  value.DataSize = static_cast<int32_t>(text.size() + 1);
  value.Data.assign(text.size() + 1, 0);
  std::copy(stored.begin(), stored.end(), value.Data.begin());
}

int32_t TRegFile::GetDataSize(const std::string& name) const {
  const TRegValue* value = FindValue(name);
  return value ? value->DataSize : 0;
}

int32_t TRegFile::ReadBinaryData(const std::string& name, void* buffer, int32_t bufferSize) const {
  const TRegValue* value = FindValue(name);
  if (!value || value->ValueType != TRegValue::kBinary || value->DataSize <= 0) return 0;
  if (bufferSize > 0) {
    std::memcpy(buffer, value->Data.data(),
                static_cast<size_t>(std::min(bufferSize, value->DataSize)));
  }
  return value->DataSize;
}

void TRegFile::WriteBinaryData(const std::string& name, const void* buffer, int32_t size) {
  DeleteValue(name);
  TRegValue& value = AddValue(name);
  value.ValueType = TRegValue::kBinary;
  value.DataSize = std::max<int32_t>(size, 0);
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  if (value.DataSize > 0) value.Data.assign(bytes, bytes + value.DataSize);
}

bool TRegFile::DeleteValue(const std::string& name) {
  const TRegValue* value = FindValue(name);
  if (!value) return false;
  // Subtracting the vector's start turns the pointer into an index for erase.
  FValues.erase(FValues.begin() + (value - FValues.data()));
  return true;
}

void TRegFile::Clear() {
  FValues.clear();
}
