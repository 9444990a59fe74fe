#pragma once

#include <QListWidget>

#include "ui/listboxstrings.h"

// A list of text lines, at most one selected, in the order appended. A line
// wider than the list is cut: there is never a horizontal scroll bar.
class TListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TListBox(QWidget* parent);

  TListBoxStrings& Items() { return FItems; }
  const TListBoxStrings& Items() const { return FItems; }
  // The selected line, -1 when none is.
  int ItemIndex() const;

 private:
  TListBoxStrings FItems;
};
