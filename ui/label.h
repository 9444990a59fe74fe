#pragma once

#include <QLabel>
#include <string>

// A text label, plain text only. Setting the caption it shows already
// changes nothing. With AutoSize it takes the size of its text (one line in
// its font) and keeps its top-left corner; otherwise its size stays fixed.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent);

  std::string Caption() const { return text().toStdString(); }
  void SetCaption(const std::string& caption);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool autoSize);
  // The whole area in color behind the text in textColor.
  void SetColors(const QColor& color, const QColor& textColor);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void AdjustBounds();

  bool FAutoSize = false;
};
