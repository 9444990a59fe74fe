#pragma once

#include <QLabel>
#include <string>

// One panel of a status bar: plain, left-aligned text in a lowered frame.
// Setting the text it shows already changes nothing; a new text is drawn
// when the window next handles its pending messages.
class TStatusPanel : public QLabel {
  Q_OBJECT

 public:
  explicit TStatusPanel(QWidget* parent);

  std::string Text() const { return text().toStdString(); }
  void SetText(const std::string& text);
};
