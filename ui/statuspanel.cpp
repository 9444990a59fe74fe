/*
 * Fixes the label's look once, at construction; later updates compare in QString form before
 * touching it.
 */
#include "ui/statuspanel.h"

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) {
  // Otherwise QLabel would guess the format and render HTML-like text as markup.
  setTextFormat(Qt::PlainText);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setIndent(2);
  setFocusPolicy(Qt::NoFocus);
}

void TStatusPanel::SetText(const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (value != this->text()) setText(value);
}
