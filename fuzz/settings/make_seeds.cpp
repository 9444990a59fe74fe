// Writes the seed corpora of the settings fuzz targets, made from the
// files the program writes and a few that other writers may make:
//   make_seeds <dir>  ->  <dir>/regfile/*, <dir>/listcodec/*, <dir>/persist/*,
//                         and empty <dir>/new-<name> of each for new finds
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "settings/listcodec.h"
#include "settings/regfile.h"
#include "tests/settings/fakes.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ListValue(std::vector<std::string> lines) {
  TFakeStrings list;
  list.lines = std::move(lines);
  return EncodeListValue(list);
}

std::string SettingsFile(const std::string& list_value, const char* checked, bool foreign) {
  TRegFile store;
  if (foreign) {
    store.SetKeyPath("Form2\\Persist1");
    store.WriteString("ListBox1_Items", "another window");
  }
  store.SetKeyPath("Form1\\Persist1");
  store.WriteBinaryData("ListBox1_Items", list_value.data(),
                        static_cast<int32_t>(list_value.size()));
  store.WriteString("CheckBox1_Checked", checked);
  return store.SaveToBytes();
}

// An input of the settings component's fuzz target: flags, the length of
// the file at the start, the file, then the lines added, each ended by '\n'.
std::string PersistInput(int flags, const std::string& file,
                         const std::vector<std::string>& lines) {
  std::string out;
  out.push_back(static_cast<char>(flags));
  out.push_back(static_cast<char>(file.size() & 0xFF));
  out.push_back(static_cast<char>(file.size() >> 8));
  out += file;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds <dir>\n";
    return 2;
  }
  const fs::path root = argv[1];
  for (const char* name :
       {"regfile", "listcodec", "persist", "new-regfile", "new-listcodec", "new-persist"}) {
    fs::remove_all(root / name);
    fs::create_directories(root / name);
  }

  const std::string empty_list = ListValue({});
  const std::string one_line = ListValue({"192.0.2.1"});
  // Every entry type, the UTF-16 one made by hand since nothing writes it.
  std::string mixed = ListValue({"127.0.0.2", std::string(300, '7'), "Z\xC3\xBCrich"});
  mixed.insert(mixed.size() - 3, std::string("\x12\x02\x00\x00\x00Z\x00\xFC\x00", 9));
  mixed.insert(mixed.size() - 3, std::string("\x06\x04", 2) + "caf\xE9");

  Write(root / "regfile/empty.settings", TRegFile().SaveToBytes());
  Write(root / "regfile/first-run.settings", SettingsFile(empty_list, "False", false));
  Write(root / "regfile/one-line.settings", SettingsFile(one_line, "True", false));
  Write(root / "regfile/foreign.settings", SettingsFile(mixed, "TRUE", true));

  Write(root / "listcodec/empty.bin", empty_list);
  Write(root / "listcodec/one-line.bin", one_line);
  Write(root / "listcodec/mixed.bin", mixed);

  Write(root / "persist/first-start.bin", PersistInput(2, "", {"127.0.0.2"}));
  Write(root / "persist/one-line.bin",
        PersistInput(1, SettingsFile(one_line, "True", false), {"127.0.0.3", "Z\xC3\xBCrich"}));
  Write(root / "persist/foreign.bin", PersistInput(0, SettingsFile(mixed, "TRUE", true), {}));
  return 0;
}
