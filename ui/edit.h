#pragma once

#include <QLineEdit>
#include <string>

// A one-line text field. Its whole text is selected whenever it gets the
// focus by the keyboard or the program; a mouse click places the cursor.
// Alt with a key types nothing: it is an access key, used or not.
class TEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TEdit(QWidget* parent) : QLineEdit(parent) {}

  std::string Text() const { return text().toStdString(); }
  void SetText(const std::string& text) { setText(QString::fromStdString(text)); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
