/*
 * Fills a bar at the form's bottom edge with one panel per given width. LayOut places them from
 * left to right, first in the constructor and again on each resize.
 */
#include "ui/statusbar.h"

#include "base/exception.h"
#include "ui/form.h"

namespace {
// The gap between neighbouring panels and above them.
constexpr int kGap = 2;
}  // namespace

TStatusBar::TStatusBar(TForm* form, std::vector<int> panelWidths)
    : QWidget(form), FWidths(std::move(panelWidths)) {
  setFixedHeight(Height);
  setFocusPolicy(Qt::NoFocus);
  for (size_t i = 0; i < FWidths.size(); ++i) FPanels.push_back(new TStatusPanel(this));
  form->AlignBottom(this);
  LayOut();
}

TStatusPanel& TStatusBar::Panels(int index) {
  if (index < 0 || index >= PanelCount()) throw EStringListError::OutOfBounds(index);
  return *FPanels[static_cast<size_t>(index)];
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void TStatusBar::LayOut() {
  int left = 0;
  for (size_t i = 0; i < FPanels.size(); ++i) {
    const bool last = i + 1 == FPanels.size();
    // The last panel takes the rest of the bar, whatever its own width says. Widths 100 and 50 in
    // a bar 300 wide give a panel of 98 at x 0 and one of 200 at x 100.
    const int right = last ? width() : left + FWidths[i];
    const int gap = last ? 0 : kGap;
    // In a narrow bar the difference can be negative, so the width stops at 0.
    FPanels[i]->setGeometry(left, kGap, std::max(0, right - left - gap), height() - kGap);
    left = right;
  }
}
