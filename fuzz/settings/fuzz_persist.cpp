// The settings component on arbitrary settings files, through real files:
// load into an in-memory window, add lines, save, and check that the file
// holds what the store says (the other records in their order and key
// paths, then the window's two), and that the next load gives the window
// back.
//
// Input: byte 0 flags (bit 0: the box is checked at the end; bit 1: no file
// at the start), bytes 1-2 the length n of the file at the start (16-bit
// little-endian, cut to what is there), then its n bytes, then the lines the
// operator adds, each ended by '\n'.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/asciitext.h"
#include "fuzz/settings/fuzzcheck.h"
#include "settings/listcodec.h"
#include "settings/persist.h"
#include "settings/regfile.h"
#include "settings/streamerror.h"
#include "settings/textcodec.h"
#include "tests/settings/fakes.h"

namespace {

const std::string kList = "ListBox1_Items";
const std::string kCheck = "CheckBox1_Checked";

// The directory of the program file, made once and removed at the end;
// tmpfs where there is one, so that the flushes of every save cost nothing.
class TProgramDir {
 public:
  TProgramDir() {
    const std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    FPath = base + "/fuzz_persist.XXXXXX";
    Check(::mkdtemp(FPath.data()) != nullptr);
  }
  ~TProgramDir() { std::filesystem::remove_all(FPath); }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

const std::string& ProgramDir() {
  static const TProgramDir dir;
  return dir.Path();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Records the store's lookups of name under key_path could find.
int Matching(const TRegFile& store, const std::string& name, const std::string& key_path) {
  int n = 0;
  for (int i = 0; i < store.Count(); ++i) {
    const TRegValue& value = store.Value(i);
    n += SameAsciiText(value.ValueName.data(), name) &&
         SameAsciiText(value.KeyPath.data(), key_path);
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 3) return 0;
  const bool checked = input[0] & 1;
  const bool no_file = input[0] & 2;
  const size_t n = std::min<size_t>(
      static_cast<uint8_t>(input[1]) | static_cast<uint8_t>(input[2]) << 8, input.size() - 3);
  const std::string image(input.substr(3, n));
  std::vector<std::string> added;
  std::string_view rest = input.substr(3 + n);
  for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1))
    added.push_back(RepairUtf8(rest.substr(0, end)));

  const std::string program = ProgramDir() + "/vellxnet";
  const std::string path = program + ".settings";
  std::filesystem::remove(path);
  if (!no_file) {
    std::ofstream out(path, std::ios::binary);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
  }

  TFakeHost window;
  window.items.lines = {"before"};
  TPersist persist(window, program);
  try {
    persist.Load();
  } catch (const EStreamError&) {
    Check(false);  // a readable regular file always loads
  }
  Check(window.messages.empty() && window.items.depth == 0);
  for (const std::string& line : window.items.lines) Check(RepairUtf8(line) == line);
  for (const std::string& line : added) window.items.lines.push_back(line);
  window.checked.value = checked;

  // What the save must write: the file's records, then the window's values.
  TRegFile expected;
  if (!no_file) expected.LoadFromBytes(image);
  expected.SetKeyPath(persist.KeyPath());
  const std::string list_value = EncodeListValue(window.items);
  expected.WriteBinaryData(kList, list_value.data(), static_cast<int32_t>(list_value.size()));
  expected.WriteString(kCheck, checked ? "True" : "False");

  persist.Save();
  Check(ReadAll(path) == expected.SaveToBytes());
  TRegFile saved;
  saved.LoadFromFile(path);
  Check(SameRecords(saved, expected));
  for (const auto& entry : std::filesystem::directory_iterator(ProgramDir()))
    Check(entry.path() == path);  // nothing left beside the file

  // Duplicates from the file would be found before the window's records.
  if (Matching(saved, kList, persist.KeyPath()) != 1 ||
      Matching(saved, kCheck, persist.KeyPath()) != 1) {
    return 0;
  }
  TFakeHost next;
  next.items.lines = {"stale"};
  next.checked.value = !checked;
  TPersist(next, program).Load();
  Check(next.items.lines == window.items.lines && next.checked.value == checked &&
        next.messages.empty());
  return 0;
}
