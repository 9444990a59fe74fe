#include "ui/listbox.h"

TListBox::TListBox(QWidget* parent) : QListWidget(parent), FItems(*this) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  setUniformItemSizes(true);
  // A line wider than the list is cut at its edge, not shortened with an
  // ellipsis; only the vertical bar comes and goes with the number of lines.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextElideMode(Qt::ElideNone);
}

int TListBox::ItemIndex() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.front());
}
