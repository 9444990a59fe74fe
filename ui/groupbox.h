#pragma once

#include <QGroupBox>
#include <string>

// A group with an etched frame and its caption on the frame's top line, 8
// pixels in; no tab stop. Children are placed from its top-left corner.
class TGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit TGroupBox(QWidget* parent) : QGroupBox(parent) { setFocusPolicy(Qt::NoFocus); }

  std::string Caption() const { return title().toStdString(); }
  void SetCaption(const std::string& caption) { setTitle(QString::fromStdString(caption)); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};
