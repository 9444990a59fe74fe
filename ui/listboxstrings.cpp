/*
 * Presents the rows of a QListWidget as strings. The rows live in the widget alone; the only state
 * kept here is the depth of nested updates.
 */
#include "ui/listboxstrings.h"

#include <QListWidget>
#include <climits>
#include <new>

#include "base/exception.h"

int TListBoxStrings::Count() const {
  return FList.count();
}

void TListBoxStrings::CheckIndex(int index) const {
  if (index < 0 || index >= FList.count()) throw EStringListError::OutOfBounds(index);
}

std::string TListBoxStrings::Line(int index) const {
  CheckIndex(index);
  return FList.item(index)->text().toStdString();
}

void TListBoxStrings::Append(const std::string& text) {
  // count() is an int, so a row beyond INT_MAX could not be counted.
  if (FList.count() == INT_MAX) throw EOutOfResources("Unable to insert a line");
  try {
    FList.addItem(QString::fromStdString(text));
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Unable to insert a line");
  }
}

void TListBoxStrings::Delete(int index) {
  CheckIndex(index);
  QListWidgetItem* item = FList.item(index);
  // Read before the delete, which frees the item and takes its row out of the list.
  const bool wasSelected = item->isSelected();
  delete item;
  // Qt would make a neighbour current and, on the next key, selected; the
  // operator alone selects lines.
  if (wasSelected) {
    FList.clearSelection();
    FList.setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
  }
}

void TListBoxStrings::Clear() {
  FList.clear();
}

void TListBoxStrings::BeginUpdate() {
  // Only the step from 0 to 1 stops drawing. Two nested calls count 0, 1, 2, and drawing resumes
  // when the second EndUpdate brings the count back to 0.
  if (FUpdateCount++ == 0) FList.setUpdatesEnabled(false);
}

void TListBoxStrings::EndUpdate() {
  // An EndUpdate with no matching BeginUpdate is ignored, so the count cannot go negative.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) {
    FList.setUpdatesEnabled(true);
    FList.viewport()->update();
  }
}
