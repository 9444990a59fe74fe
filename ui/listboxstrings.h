#pragma once

#include <string>

class QListWidget;

// The lines of a list box, in the order appended (the list is not sorted).
// Texts are UTF-8 and kept exactly: no trimming, no length limit. Belongs to
// its list box; window thread only.
class TListBoxStrings {
 public:
  explicit TListBoxStrings(QListWidget& list) : FList(list) {}

  int Count() const;
  // Throws EStringListError "List index out of bounds (%d)" outside 0..Count-1.
  std::string Line(int index) const;
  // A new last line; the selection stays as it was. Throws EOutOfResources
  // "Unable to insert a line" when the list can take no more.
  void Append(const std::string& text);
  // Removes line index; later lines move up by one. When it was the selected
  // line, no line is selected afterwards. Throws as Line does.
  void Delete(int index);
  // Removes every line; no line is selected afterwards.
  void Clear();
  // Suspend and resume drawing; they nest, and only the outermost EndUpdate
  // draws the list anew.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

 private:
  void CheckIndex(int index) const;

  QListWidget& FList;
  int FUpdateCount = 0;
};
