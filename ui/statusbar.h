#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "ui/statuspanel.h"

class TForm;

// A status bar along the bottom edge of its window over the full width,
// Height pixels high. Panel i starts where the widths before it end; the
// last one reaches to the right end of the bar, whatever its own width.
class TStatusBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int Height = 19;

  TStatusBar(TForm* form, std::vector<int> panelWidths);

  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  // Throws EStringListError "List index out of bounds (%d)" for a wrong i.
  TStatusPanel& Panels(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayOut();

  std::vector<int> FWidths;
  std::vector<TStatusPanel*> FPanels;
};
