/*
 * Adjusts two QLineEdit handlers: gaining the focus may select the whole text, and a key held with
 * Alt is passed on to the parent untyped.
 */
#include "ui/edit.h"

#include <QFocusEvent>
#include <QKeyEvent>

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Coming back to the window keeps the cursor where it was.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
      reason != Qt::PopupFocusReason)
    selectAll();
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers held = event->modifiers();
  // Ctrl with Alt is let through, since AltGr can be reported as both.
  if ((held & Qt::AltModifier) && !(held & Qt::ControlModifier) && !event->text().isEmpty()) {
    event->ignore();
    return;
  }
  QLineEdit::keyPressEvent(event);
}
