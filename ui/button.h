#pragma once

#include <QPushButton>
#include <functional>
#include <string>

// A push button. A "&" in the caption marks its access key: Alt and that
// letter click the button at once, without moving the focus. Enter clicks it
// while it has the focus. A disabled button reacts to neither. OnClick runs
// through the application's Invoke.
class TButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TButton(QWidget* parent);

  std::string Caption() const { return text().toStdString(); }
  void SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool enabled);

  std::function<void()> OnClick;

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UpdateFormDefault();
};
