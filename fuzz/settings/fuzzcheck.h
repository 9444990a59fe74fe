#pragma once

#include "settings/regfile.h"

// What the settings fuzz targets assert.

// Stops the run, so that the fuzzer keeps the input that got here.
inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The same records in the same order: name, key path, type and data.
inline bool SameRecords(const TRegFile& a, const TRegFile& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i) {
    const TRegValue& x = a.Value(i);
    const TRegValue& y = b.Value(i);
    if (x.ValueName != y.ValueName || x.KeyPath != y.KeyPath || x.ValueType != y.ValueType ||
        x.DataSize != y.DataSize || x.Data != y.Data) {
      return false;
    }
  }
  return true;
}
