#pragma once

#include <memory>
#include <string>

#include "settings/persisthost.h"

class TForm;

// A window as its settings component sees it: components are found by their
// object names and their own classes among the window's children (a plain
// QCheckBox named "CheckBox1" is not taken); lists of a TListBox ("Items")
// and Checked of a TCheckBox are the properties it knows. The window must
// outlive the host; window thread only.
class TFormPersistHost : public TPersistHost {
 public:
  explicit TFormPersistHost(TForm& form);
  ~TFormPersistHost() override;

  std::string Name() const override;
  TListStrings* FindStrings(const std::string& component, const std::string& property) override;
  TBoolProperty* FindBool(const std::string& component, const std::string& property) override;
  void ShowMessage(const std::string& text) override;

 private:
  TForm& FForm;
  // The property last handed out of each kind; valid until the next lookup.
  std::unique_ptr<TListStrings> FStrings;
  std::unique_ptr<TBoolProperty> FBool;
};
