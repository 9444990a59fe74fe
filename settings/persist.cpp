#include "settings/persist.h"

#include <exception>

#include "base/asciitext.h"
#include "base/programpath.h"
#include "settings/fileio.h"
#include "settings/itemline.h"
#include "settings/listcodec.h"
#include "settings/regfile.h"
#include "settings/settingsname.h"

namespace {

enum { kComponentName = 0, kPropertyName = 1, kStorageName = 3, kSaveDisabled = 6 };

struct TItem {
  std::string component, property, storage;
  bool saveDisabled = false;
  bool Blank() const { return component.empty() && property.empty() && storage.empty(); }
};

TItem ParseItem(const std::string& line) {
  return {ItemField(line, kComponentName), ItemField(line, kPropertyName),
          ItemField(line, kStorageName), ItemField(line, kSaveDisabled) == "1"};
}

}  // namespace

TPersist::TPersist(TPersistHost& owner, std::optional<std::string> programPath)
    : FOwner(owner), FProgramPath(std::move(programPath)), FItems(DefaultItems()) {}

std::vector<std::string> TPersist::DefaultItems() {
  return {"ListBox1;Items;101;ListBox1_Items;;1;0;0;;",
          "CheckBox1;Checked;3;CheckBox1_Checked;;1;0;0;;"};
}

std::string TPersist::FileName() const {
  return SettingsFileName(FProgramPath ? *FProgramPath : ProgramFilePath());
}

std::string TPersist::KeyPath() const {
  return FOwner.Name() + "\\" + FName;
}

void TPersist::Load() {
  const std::string path = FileName();
  // A FIFO or a device here goes to the load, which refuses it aloud.
  if (!FileExists(path)) return;
  TRegFile store;
  store.LoadFromFile(path);
  store.SetKeyPath(KeyPath());
  for (const std::string& line : FItems) {
    const TItem item = ParseItem(line);
    if (item.Blank()) continue;
    TListStrings* list = FOwner.FindStrings(item.component, item.property);
    TBoolProperty* flag = list ? nullptr : FOwner.FindBool(item.component, item.property);
    if (!list && !flag) continue;
    try {
      if (!store.ValueExists(item.storage)) continue;
      if (flag) {
        const std::string text = store.ReadString(item.storage);
        if (SameAsciiText(text, "True")) {
          flag->Set(true);
        } else if (SameAsciiText(text, "False")) {
          flag->Set(false);
        }
      } else {
        const int32_t size = store.GetDataSize(item.storage);
        std::string data(static_cast<size_t>(size > 0 ? size : 0), '\0');
        // Zero from a record that is not binary: the list stays as it is.
        if (store.ReadBinaryData(item.storage, data.data(), size) > 0) DecodeListValue(data, *list);
      }
    } catch (const std::exception&) {
      FOwner.ShowMessage("except");
    }
  }
}

void TPersist::Save() {
  if (!FEnabled) return;
  const std::string path = FileName();
  TRegFile store;
  // Keeps records of other names. Anything but a regular file here is left
  // for SaveToFile to refuse.
  if (RegularFileExists(path)) store.LoadFromFile(path);
  store.SetKeyPath(KeyPath());
  for (const std::string& line : FItems) {
    const TItem item = ParseItem(line);
    if (item.Blank() || item.saveDisabled) continue;
    TListStrings* list = FOwner.FindStrings(item.component, item.property);
    TBoolProperty* flag = list ? nullptr : FOwner.FindBool(item.component, item.property);
    // A failure leaves the item as the file had it (or, after a failed
    // write into the store, without a record); nothing is shown.
    try {
      if (list) {
        const std::string value = EncodeListValue(*list);
        store.WriteBinaryData(item.storage, value.data(), static_cast<int32_t>(value.size()));
      } else if (flag) {
        store.WriteString(item.storage, flag->Get() ? "True" : "False");
      }
    } catch (const std::exception&) {
    }
  }
  store.SaveToFile(path);
}
