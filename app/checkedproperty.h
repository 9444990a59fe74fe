#pragma once

#include "settings/boolproperty.h"
#include "ui/checkbox.h"

// Checked of a check box as the settings component reads and sets it.
class TCheckedProperty : public TBoolProperty {
 public:
  explicit TCheckedProperty(TCheckBox& box) : FBox(box) {}

  bool Get() const override { return FBox.Checked(); }
  void Set(bool value) override { FBox.SetChecked(value); }

 private:
  TCheckBox& FBox;
};
