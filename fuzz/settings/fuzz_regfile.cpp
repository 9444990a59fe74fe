// The settings file loader on arbitrary bytes: load, read every value as the
// settings component would, rewrite or delete some, and check that save and
// load agree, key paths included.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/asciitext.h"
#include "fuzz/settings/fuzzcheck.h"
#include "settings/regfile.h"

namespace {

std::string FieldText(const char* field, size_t size) {
  return std::string(field, ::strnlen(field, size));
}

// Records a lookup of name under key_path could find.
int Matching(const TRegFile& store, const std::string& name, const std::string& key_path) {
  int n = 0;
  for (int i = 0; i < store.Count(); ++i) {
    const TRegValue& value = store.Value(i);
    n += SameAsciiText(FieldText(value.ValueName.data(), value.ValueName.size()), name) &&
         SameAsciiText(FieldText(value.KeyPath.data(), value.KeyPath.size()), key_path);
  }
  return n;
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

  // Rewrite or delete a few records, as a save does: the input's last byte
  // picks what happens to each of the first four.
  const uint8_t ops = size > 0 ? data[size - 1] : 0;
  for (int k = 0; k < 4 && k < store.Count(); ++k) {
    const TRegValue& value = store.Value(k);
    const std::string name = FieldText(value.ValueName.data(), value.ValueName.size());
    store.SetKeyPath(FieldText(value.KeyPath.data(), value.KeyPath.size()));
    const std::string key_path = store.KeyPath();
    // With duplicates a write acts on another record than this one.
    if (!store.ValueExists(name) || Matching(store, name, key_path) != 1) continue;
    const std::vector<unsigned char> bytes = value.Data;
    const int count = store.Count();
    const auto last_is = [&](uint8_t type) {
      const TRegValue& last = store.Value(store.Count() - 1);
      return store.Count() == count && last.ValueType == type &&
             FieldText(last.KeyPath.data(), last.KeyPath.size()) == key_path &&
             FieldText(last.ValueName.data(), last.ValueName.size()) == name.substr(0, 23);
    };
    switch ((ops >> (2 * k)) & 3) {
      case 0:
        Check(store.DeleteValue(name) && store.Count() == count - 1);
        break;
      case 1: {
        const std::string text = store.ReadString(name) + "x";
        store.WriteString(name, text);
        Check(last_is(TRegValue::kText) &&
              store.ReadString(name) == text.substr(0, text.find('\0')));
        break;
      }
      case 2: {
        store.WriteBinaryData(name, bytes.data(), static_cast<int32_t>(bytes.size()));
        std::vector<unsigned char> back(bytes.size());
        Check(last_is(TRegValue::kBinary) &&
              store.GetDataSize(name) == static_cast<int32_t>(bytes.size()));
        Check(store.ReadBinaryData(name, back.data(), static_cast<int32_t>(back.size())) ==
                  static_cast<int32_t>(back.size()) &&
              back == bytes);
        break;
      }
      default:
        break;
    }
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
