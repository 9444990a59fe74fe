#pragma once

#include <string>

#include "settings/boolproperty.h"
#include "settings/liststrings.h"

// The window that owns the settings component, as that component sees it.
// Everything is called on the window thread. Returned objects belong to the
// window and stay valid during the Load or Save that asked for them.
class TPersistHost {
 public:
  virtual ~TPersistHost() = default;
  // The window's Name ("Form1"): the first part of the settings key path.
  virtual std::string Name() const = 0;
  // The line list of a property of a component the window owns ("ListBox1",
  // "Items"); null when there is no such list property.
  virtual TListStrings* FindStrings(const std::string& component, const std::string& property) = 0;
  // A Boolean property ("CheckBox1", "Checked"); null when there is none.
  virtual TBoolProperty* FindBool(const std::string& component, const std::string& property) = 0;
  // A modal message box: the application title as caption, no icon, the text
  // and one "OK" button. Returns when it has been closed.
  virtual void ShowMessage(const std::string& text) = 0;
};
