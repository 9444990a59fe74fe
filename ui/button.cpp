#include "ui/button.h"

#include <QShortcutEvent>

#include "ui/application.h"
#include "ui/form.h"

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  // Enter on the focused button clicks it; outside a QDialog Qt does that
  // only for auto-default buttons.
  setAutoDefault(true);
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick && Application) Application->Invoke(OnClick);
  });
}

void TButton::SetEnabled(bool enabled) {
  if (isEnabled() != enabled) setEnabled(enabled);
}

bool TButton::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    // Qt's own handling moves the focus to the button and clicks it 100 ms
    // later; the access key clicks at once and leaves the focus alone.
    if (static_cast<QShortcutEvent*>(event)->isAmbiguous())
      setFocus(Qt::ShortcutFocusReason);
    else if (isEnabled())
      click();
    return true;
  }
  return QPushButton::event(event);
}

void TButton::focusInEvent(QFocusEvent* event) {
  QPushButton::focusInEvent(event);
  UpdateFormDefault();
}

void TButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  UpdateFormDefault();
}

void TButton::UpdateFormDefault() {
  if (auto* form = qobject_cast<TForm*>(window())) form->UpdateDefaultLook();
}
