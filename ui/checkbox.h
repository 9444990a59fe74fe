#pragma once

#include <QCheckBox>
#include <string>

// A check box with its caption to the right of the box. Setting Checked
// runs no handler.
class TCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TCheckBox(QWidget* parent) : QCheckBox(parent) {}

  std::string Caption() const { return text().toStdString(); }
  void SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }
  bool Checked() const { return checkState() == Qt::Checked; }
  void SetChecked(bool checked) { setCheckState(checked ? Qt::Checked : Qt::Unchecked); }
};
