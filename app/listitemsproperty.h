#pragma once

#include "settings/liststrings.h"
#include "ui/listboxstrings.h"

// The lines of a list box as the settings component reads and replaces them.
class TListItemsProperty : public TListStrings {
 public:
  explicit TListItemsProperty(TListBoxStrings& items) : FItems(items) {}

  int Count() const override { return FItems.Count(); }
  std::string Line(int index) const override { return FItems.Line(index); }
  void Clear() override { FItems.Clear(); }
  void Append(const std::string& utf8) override { FItems.Append(utf8); }
  void BeginUpdate() override { FItems.BeginUpdate(); }
  void EndUpdate() override { FItems.EndUpdate(); }

 private:
  TListBoxStrings& FItems;
};
