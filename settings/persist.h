#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/persisthost.h"

// The window's settings component (Persist1): restores the persisted
// properties of the owner's components from the settings file beside the
// program file, and writes them back.
//
// Each item line names one property: "ListBox1;Items;101;ListBox1_Items;;1;0;0;;"
// (see ItemField): field 0 the component, 1 the property, 3 the value name,
// 6 "1" for load-only. A list property is stored as a binary list value, a
// Boolean one as the text "True" or "False", under the key path
// "<owner name>\<own name>". An item naming a component or property the
// owner does not have is passed over.
//
// Window thread only. The owner must outlive the component. The window posts
// Load once after it is shown, before the first input and timer tick, and
// calls Save once from its OnDestroy; exceptions that leave either go to the
// application's exception handler.
class TPersist {
 public:
  // programPath: the program file whose settings are meant; by default the
  // running program's path as first read (ProgramFilePath), so that a
  // program file replaced or removed while it runs (an upgrade) does not
  // send the save elsewhere.
  explicit TPersist(TPersistHost& owner, std::optional<std::string> programPath = std::nullopt);

  // The two items of the main window.
  static std::vector<std::string> DefaultItems();

  const std::string& Name() const { return FName; }
  // While false, Save does nothing and the window posts no load.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { FEnabled = enabled; }
  const std::vector<std::string>& Items() const { return FItems; }
  void SetItems(std::vector<std::string> items) { FItems = std::move(items); }

  // The settings file's path and the key path of the values.
  std::string FileName() const;
  std::string KeyPath() const;

  // Applies the stored values. Nothing, or a directory, at FileName():
  // nothing happens. Throws EFOpenError when anything else is there but
  // cannot be read as a file (no access, a FIFO, a device), before any value
  // is applied. A value that fails to apply shows "except" and the next
  // item goes on; damaged or foreign data are passed over silently.
  void Load();
  // Writes the current values, keeping the file's other records in their
  // order. Throws EFOpenError when the existing regular file cannot be read
  // and EFCreateError when the file cannot be written or is no regular file
  // (a FIFO, a device, a directory); the file is then unchanged. An
  // item that cannot be encoded is left as the file had it.
  void Save();

 private:
  TPersistHost& FOwner;
  std::optional<std::string> FProgramPath;
  std::string FName = "Persist1";
  bool FEnabled = true;
  std::vector<std::string> FItems;
};
