// The settings file loader on arbitrary bytes: load, read every value as the
// settings component would, and check that save and load agree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "settings/regfile.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string FieldText(const char* field, size_t size) {
  return std::string(field, ::strnlen(field, size));
}

bool SameRecords(const TRegFile& a, const TRegFile& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i) {
    const TRegValue& x = a.Value(i);
    const TRegValue& y = b.Value(i);
    if (x.ValueName != y.ValueName || x.ValueType != y.ValueType || x.DataSize != y.DataSize ||
        x.Data != y.Data) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRegFile store;
  store.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));

  for (int i = 0; i < store.Count(); ++i) {
    const TRegValue& value = store.Value(i);
    Check(value.ValueName.back() == '\0' && value.KeyPath.back() == '\0');
    Check(value.DataSize >= 0 && static_cast<size_t>(value.DataSize) == value.Data.size());
    const std::string name = FieldText(value.ValueName.data(), value.ValueName.size());
    const std::string key_path = FieldText(value.KeyPath.data(), value.KeyPath.size());
    store.SetKeyPath(key_path);
    // A key path cut at 63 may end in a backslash, which a second
    // normalisation drops; only then is the record out of reach.
    const bool reachable = TRegFile::NormalizeKeyPath(key_path) == key_path;
    Check(!reachable || store.ValueExists(name));
    if (!store.ValueExists(name)) continue;
    const std::string text = store.ReadString(name);
    Check(text.size() <= static_cast<size_t>(store.GetDataSize(name)));
    const int32_t wanted = store.GetDataSize(name);
    std::vector<char> buffer(static_cast<size_t>(wanted > 0 ? wanted : 0));
    const int32_t got = store.ReadBinaryData(name, buffer.data(), wanted);
    Check(got == 0 || got == wanted);
  }

  const std::string once = store.SaveToBytes();
  TRegFile again;
  again.LoadFromBytes(once);
  Check(SameRecords(store, again));
  const std::string twice = again.SaveToBytes();
  TRegFile third;
  third.LoadFromBytes(twice);
  Check(third.SaveToBytes() == twice);
  return 0;
}
