// The list value decoder on arbitrary bytes: decode, then encode what was
// decoded and decode it again, which must give the same lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/settings/fuzzcheck.h"
#include "settings/listcodec.h"
#include "settings/textcodec.h"
#include "tests/settings/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFakeStrings list;
  list.lines = {"unchanged"};
  DecodeListValue(std::string_view(reinterpret_cast<const char*>(data), size), list);
  Check(list.depth == 0);
  for (const std::string& line : list.lines) Check(RepairUtf8(line) == line);

  TFakeStrings back;
  back.lines = {"stale"};
  DecodeListValue(EncodeListValue(list), back);
  Check(back.depth == 0);
  Check(back.lines == list.lines);
  return 0;
}
